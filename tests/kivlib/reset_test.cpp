// kiv_reset_dev against the simulated module: the device-control reset, the
// fallback through the header's reset request, the wait for the module to
// drop off the bus and its return, possibly under another identifier.
#include <gtest/gtest.h>

#include "kivlib/device_control.hpp"
#include "log/log.hpp"
#include "sim_test_support.hpp"

namespace kiv::test {
namespace {

using sim::TraceKind;

class ResetTest : public SimBusTest {
protected:
    void SetUp() override { log_reset(); }
    void TearDown() override {
        kiv_close_dev(handle);
        log_reset();
    }
    void open_module(std::uint16_t pid = 0x3008) {
        use_backend = std::make_unique<platform::ScopedHidBackend>(hid());
        vid = V;
        this->pid = pid;
        handle = kiv_open_dev(vid, pid);
        ASSERT_NE(handle, kInvalidHandle);
    }
    std::unique_ptr<platform::ScopedHidBackend> use_backend;
    kiv_handle handle = kInvalidHandle;
    std::uint16_t vid = 0, pid = 0;
};

TEST_F(ResetTest, DeviceControlResetWaitsForTheModuleToReturn) {
    start_module(R"("product": "0x3008", "reset_off_bus_ms": 1000)");
    open_module();
    const kiv_handle before = handle;
    ASSERT_TRUE(kiv_reset_dev(handle, vid, pid));
    EXPECT_NE(handle, before);
    EXPECT_EQ(vid, V);
    EXPECT_EQ(pid, 0x3008);
    ASSERT_EQ(sim->trace().sets(10).size(), 1u);
    EXPECT_EQ(sim->trace().sets(10)[0].bytes, dev_ctrl(1));
    EXPECT_TRUE(sim->trace().sets(3).empty());
    // The first poll already misses the module; the re-scan then waits out its
    // second off the bus, a try every 12 ms plus the log's pause, memo or not.
    EXPECT_EQ(clock.sleep_count(kScanPauseMs), 9u);
    EXPECT_EQ(clock.now_ms(), 9u * kScanAttemptMs);
    const std::string& log = log_history();
    EXPECT_TRUE(log.starts_with("Wait the device reset...")) << log;
    EXPECT_TRUE(log.ends_with(". done.\r\n")) << log;
    // The old handle is dead, the new one answers.
    std::uint32_t mode = 0;
    EXPECT_TRUE(kiv_get_fw_mode(handle, &mode));
    EXPECT_EQ(mode, fw_mode::normal);
}

TEST_F(ResetTest, RejectedDeviceControlFallsBackToTheHeaderResetRequest) {
    start_module(R"("product": "0x3008", "faults": {"reject": [{"report": 10, "direction": "set"}]})");
    open_module();
    ASSERT_TRUE(kiv_reset_dev(handle, vid, pid));

    const auto gets = sim->trace().gets(3);
    const auto sets = sim->trace().sets(3);
    ASSERT_EQ(gets.size(), 1u);
    ASSERT_EQ(sets.size(), 1u);
    // Written back unchanged, with only the reset request bit (bit 3) in byte 1.
    Bytes expected = gets[0].bytes;
    expected[1] = 0x08;
    expected[2] = expected[3] = 0;
    EXPECT_EQ(sets[0].bytes, expected);
    EXPECT_TRUE(
        log_history().starts_with("HidD_SetFeature() Error:[32]Broken pipe\r\n"
                                  "Fail to set dev ctrl cmd\n @ kiv_set_dev_ctrl()\r\n"
                                  "Wait the device reset."))
        << log_history();
    EXPECT_EQ(sim->trace().of_kind(TraceKind::reset_requested).size(), 1u);
}

TEST_F(ResetTest, NoResetAtAllReportsTheHeaderFailure) {
    start_module(
        R"("product": "0x3008", "faults": {"reject": [{"report": 10}, {"report": 3, "direction": "get"}]})");
    open_module();
    const kiv_handle before = handle;
    EXPECT_FALSE(kiv_reset_dev(handle, vid, pid));
    EXPECT_EQ(handle, before);  // still the caller's to close
    EXPECT_TRUE(log_history().ends_with(" @ kiv_get_fw_hdr()\r\nFail to get the firmware header.\r\n"));
}

TEST_F(ResetTest, ModuleThatNeverLeavesTheBusCostsFiftyPollsAndAWarning) {
    start_module(R"("product": "0x3008", "faults": {"stay_on_bus_on_reset": true})");
    open_module();
    ASSERT_TRUE(kiv_reset_dev(handle, vid, pid));
    // Ten seconds, as with the console's memo: each poll's pause and the log's.
    EXPECT_EQ(clock.now_ms(), kResetPolls * kResetPollMs);
    EXPECT_EQ(log_history(), "Wait the device reset." + std::string(kResetPolls, '.') +
                                 " done.\r\n[Warning] The disconnecting transition was not detected.\r\n");
}

TEST_F(ResetTest, ModuleBackUnderAnotherIdentifierRewritesTheSlots) {
    start_module(
        R"("product": "0x3008", "faults": {"return_as": {"vendor": "0x093a", "product": "0x8002"}})");
    open_module();
    ASSERT_TRUE(kiv_reset_dev(handle, vid, pid));
    EXPECT_EQ(vid, 0x093A);
    EXPECT_EQ(pid, 0x8002);
    EXPECT_NE(log_history().find("\r\n -> Open new device: 093a:8002 ... done.\r\n"), std::string::npos)
        << log_history();
}

TEST_F(ResetTest, ModuleThatNeverReturnsFailsAfterTheRescan) {
    start_module(R"("product": "0x3008", "faults": {"never_return_after_reset": true})");
    open_module();
    EXPECT_FALSE(kiv_reset_dev(handle, vid, pid));
    EXPECT_EQ(handle, kInvalidHandle);
    EXPECT_TRUE(log_history().ends_with(". Failed.\r\n"));
    EXPECT_EQ(clock.sleep_count(kScanPauseMs), kScanAttempts - 1);
}

}  // namespace
}  // namespace kiv::test
