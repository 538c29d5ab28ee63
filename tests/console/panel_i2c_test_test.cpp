/*
 * Clicks the I2C test button and checks that a pass, a failing result code and a refused answer
 * give different lines, and which of them empties the log history.
 */
#include "console/i2c_test_command.hpp"

#include <gtest/gtest.h>

#include "panel_fixture.hpp"

namespace kiv {
namespace {

using test::PanelTest;

TEST_F(PanelTest, I2cTestResultLines) {
    struct Case {
        const char* keys;
        const char* outcome;
        bool history_cleared;
    };
    for (auto c : {Case{"", "Test I2C path Pass.\r\n", false},
                   Case{R"("i2c_test_result": "0x1f")", "Fail to test I2C path fail, result=1f.", false},
                   Case{R"("i2c_test_result": 0)", "Fail to test I2C path fail, result=0.", false},
                   Case{R"("faults": {"reject": [{"report": 7, "direction": "get"}]})",
                        "Fail to test I2C path.\r\n", true}}) {
        SCOPED_TRACE(c.keys);
        start(c.keys);
        // Without an earlier line in the log, a kept history and an emptied one would look the
        // same.
        log_printf("earlier\r\n");
        ASSERT_TRUE(form->click("Button14"));
        EXPECT_EQ(outcomes(), std::vector<std::string>{c.outcome});
        EXPECT_EQ(log_history().empty(), c.history_cleared) << log_history();
        EXPECT_EQ(open_handles(), 0u);
    }
    // Item 2 with parameter 1, the rest zero.
    auto sets = sim->trace().sets(7);
    // One set after four clicks: the trace belongs to the last start, whose get was refused, so
    // the request goes out before the answer fails.
    ASSERT_EQ(sets.size(), 1u);
    std::vector<std::uint8_t> expected(16, 0);
    expected[0] = 7;
    expected[1] = 2;
    expected[2] = 1;
    EXPECT_EQ(sets[0].bytes, expected);
}

TEST_F(PanelTest, I2cTestWithoutAModule) {
    start_scenario(R"({"devices": []})");
    ASSERT_TRUE(form->click("Button14"));
    EXPECT_EQ(outcomes(), std::vector<std::string>{"Fail to test I2C path.\r\n"});
    EXPECT_EQ(log_history(), "");
}

}  // namespace
}  // namespace kiv
