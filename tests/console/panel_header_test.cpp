/*
 * Reads the firmware header from a simulated module, once through the command to compare the
 * bytes, then through the button with a refused read and with an empty bus.
 */
#include "console/header_command.hpp"

#include <gtest/gtest.h>

#include "panel_fixture.hpp"
#include "sim/layout.hpp"

namespace kiv {
namespace {

using test::PanelTest;

TEST_F(PanelTest, GetHeaderReadsTheModulesHeader) {
    start();
    kiv_fw_hdr hdr;
    ASSERT_TRUE(console::get_header_command(*ui, &hdr));
    EXPECT_EQ(outcomes(), std::vector<std::string>{"Get fw header done.\r\n"});
    // This form of std::equal compares as many bytes as hdr holds, so the module's header must be
    // at least that long.
    EXPECT_TRUE(std::equal(hdr.bytes.begin(), hdr.bytes.end(), module().header().begin()));
    EXPECT_EQ(log_history(), "");
    EXPECT_EQ(open_handles(), 0u);
}

TEST_F(PanelTest, GetHeaderFailureLines) {
    struct Case {
        const char* scenario;
        const char* outcome;
        const char* logged;
    };
    for (auto c : {Case{R"({"devices": [{"faults": {"reject": [{"report": 3, "direction": "get"}]}}]})",
                        "Fail to get fw header.\r\n", " @ kiv_get_fw_hdr()"},
                   // Not a typo here: the window has always said so when no module is found.
                   Case{R"({"devices": []})", "Fail to get version string.\r\n", "Don't find kiv device."}}) {
        start_scenario(c.scenario);
        ASSERT_TRUE(form->click("btn_get_header"));
        EXPECT_EQ(outcomes(), std::vector<std::string>{c.outcome});
        // The history is empty once the click returns, so the reason has to be looked for in the
        // main window's text.
        EXPECT_TRUE(memo_has(c.logged)) << main_text();
        EXPECT_EQ(log_history(), "");
        EXPECT_EQ(open_handles(), 0u);
    }
}

}  // namespace
}  // namespace kiv
