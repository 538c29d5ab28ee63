/*
 * Clicks the suspend and wake buttons of the console form against a simulated module and checks
 * what the operator and the module see. Each case starts a scenario, clicks, then compares the
 * exact outcome lines with the register writes the simulator recorded. Injected faults and an
 * empty device list cover the failure paths, where the log history has to stay empty.
 */
#include "console/suspend_commands.hpp"

#include <gtest/gtest.h>

#include "codec/bytes.hpp"
#include "panel_fixture.hpp"
#include "sim/diag_state.hpp"

namespace kiv {
namespace {

using test::PanelTest;
using Write = sim::CameraRegWrite;

// Builds the expected record: two writes per camera, 28 and then 61, with one camera finished
// before the next begins. Three cameras give six entries.
std::vector<Write> suspend_writes(std::uint8_t cameras) {
    std::vector<Write> w;
    for (std::uint8_t c = 0; c < cameras; ++c) {
        w.push_back({c, 1, 15, 28});
        w.push_back({c, 1, 15, 61});
    }
    return w;
}

TEST_F(PanelTest, SuspendWritesEachCameraInTurn) {
    struct Case {
        std::uint16_t product;
        std::uint8_t cameras;
    };
    for (auto c : {Case{0x3002, 3}, Case{0x3008, 2}, Case{0x3001, 2}}) {
        SCOPED_TRACE(c.product);
        start({}, c.product);
        ASSERT_TRUE(form->click("Button1"));
        EXPECT_EQ(outcomes(), std::vector<std::string>{"Enter Suspend mode.\r\n"});
        EXPECT_EQ(module().state().diag.camera_writes, suspend_writes(c.cameras));
        // On the wire: twelve-byte reports, camera in bits 9..10, selector 1 from bit 11.
        auto sets = sim->trace().sets(5);
        ASSERT_EQ(sets.size(), 2u * c.cameras);
        // Index 1 is camera 0's second write, hence the 61. The 0x09 sets bits 8 and 11, and bits
        // 9..10 stay zero for camera 0.
        EXPECT_EQ(sets[1].bytes, (std::vector<std::uint8_t>{0x05, 0x09, 0, 0, 15, 0, 0, 0, 61, 0, 0, 0}));
        EXPECT_EQ(open_handles(), 0u);
    }
}

TEST_F(PanelTest, SuspendFailingOnTheSecondWriteOfCameraOneKeepsCameraZerosWrites) {
    // The fault counts writes from 1: camera 0 takes writes 1 and 2, camera 1 takes 3, and write 4
    // fails without being recorded.
    start(R"("camera_reg_fail_at": 4)", 0x3002);
    ASSERT_TRUE(form->click("Button1"));
    EXPECT_EQ(outcomes(), std::vector<std::string>{"Fail to enter Suspend mode.\r\n"});
    EXPECT_TRUE(memo_has(" @ kiv_set_reg()\r\nFail to set cam[1] reg.\r\nFail to enter Suspend mode."))
        << main_text();
    auto writes = suspend_writes(3);
    writes.resize(3);  // camera 0 both, camera 1 the first
    EXPECT_EQ(module().state().diag.camera_writes, writes);
    EXPECT_EQ(log_history(), "");
    EXPECT_EQ(open_handles(), 0u);
}

TEST_F(PanelTest, SuspendFailingOnAFirstWriteNamesTheHandler) {
    start(R"("camera_reg_fail_at": 1)");
    ASSERT_TRUE(form->click("Button1"));
    EXPECT_EQ(outcomes(), std::vector<std::string>{"Fail to enter Suspend mode.\r\n"});
    EXPECT_TRUE(memo_has("Fail to set cam[0] reg. @ TForm1::Button1Click()")) << main_text();
    EXPECT_TRUE(module().state().diag.camera_writes.empty());
}

TEST_F(PanelTest, LeaveSuspendWakesEachCamera) {
    start({}, 0x3002);
    ASSERT_TRUE(form->click("Button2"));
    EXPECT_EQ(outcomes(), std::vector<std::string>{"Leave Suspend mode.\r\n"});
    // Waking takes a single write per camera, so below a fault at write 2 already lands on camera
    // 1.
    EXPECT_EQ(module().state().diag.camera_writes,
              (std::vector<Write>{{0, 1, 15, 31}, {1, 1, 15, 31}, {2, 1, 15, 31}}));

    start(R"("camera_reg_fail_at": 2)");
    ASSERT_TRUE(form->click("Button2"));
    EXPECT_EQ(outcomes(), std::vector<std::string>{"Fail to leave Suspend mode.\r\n"});
    EXPECT_TRUE(memo_has("Fail to set cam[1] reg.\r\n")) << main_text();
    EXPECT_EQ(log_history(), "");
}

TEST_F(PanelTest, SuspendCommandsWithoutAModule) {
    start_scenario(R"({"devices": []})");
    ASSERT_TRUE(form->click("Button1"));
    // Both clicks share one start, so the outcome lines add up in click order.
    ASSERT_TRUE(form->click("Button2"));
    // The second line has never had a line break.
    EXPECT_EQ(outcomes(),
              (std::vector<std::string>{"Fail to enter Suspend mode.\r\n", "Fail to leave Suspend mode."}));
    EXPECT_EQ(log_history(), "");
}

}  // namespace
}  // namespace kiv
