/*
 * Drives both mode switches, the current one and the one for older firmware, against a simulated
 * module, and checks each by its result, the module's state, the trace of reports and bus events,
 * and the log text. A test first calls start() with a JSON fragment describing the module, then
 * switches through the fixture's vid, pid and handle. A switch updates these when the module comes
 * back, so a second switch in the same test goes on from where the first one ended. The tests
 * cover the full path (header read, rewrite of the device information, reset, re-scan, mode check)
 * and a failure at several of its steps.
 */
#include "kivlib/mode_switch.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "kivlib/dev_info.hpp"
#include "kivlib/device_control.hpp"
#include "kivlib_sim_fixture.hpp"

namespace kiv {
namespace {

using sim::FwMode;
using sim::TraceKind;

class ModeSwitchTest : public test::SimModuleTest {
protected:
    bool switch_mode(bool older, std::uint32_t mode) {
        return older ? kiv_switch_mode_older_fw(vid, pid, handle, mode, {}, {})
                     : kiv_switch_mode(vid, pid, handle, mode, {});
    }
    // Counts from the whole trace, so the number adds up over several switches unless the trace is
    // cleared or the module started anew.
    std::size_t events(TraceKind kind) { return trace().of_kind(kind).size(); }
    // A copy of the device information from offset 0x4000 to its end. The mode bit is in byte 4,
    // below that offset, so a switch there and back must leave these bytes equal even though it
    // rewrites the header.
    std::vector<std::uint8_t> records() {
        const auto& area = module().state().device_info;
        return std::vector<std::uint8_t>(area.begin() + 0x4000, area.end());
    }
};

TEST_F(ModeSwitchTest, ModuleAlreadyInTheWantedModeIsLeftAlone) {
    struct Case {
        const char* mode;
        std::uint32_t wanted;
    };
    for (bool older : {false, true}) {
        for (const Case& c : {Case{"normal", dev_mode::normal}, Case{"update", dev_mode::update}}) {
            SCOPED_TRACE(testing::Message() << c.mode << (older ? " r61" : ""));
            start(std::string(R"("mode": ")") + c.mode + "\"");
            ASSERT_TRUE(switch_mode(older, c.wanted));
            // The header read, and for current firmware the firmware-mode query.
            const auto& e = trace().entries;
            // Exact counts, so an extra write or a reset fails the test too. The older switch goes
            // by the header alone; the current one also asks which code is running, with one set
            // and one get.
            ASSERT_EQ(e.size(), older ? 1u : 3u);
            EXPECT_EQ(e[0].kind, TraceKind::get_feature);
            EXPECT_EQ(e[0].report_id(), kReportFwHdr);
            if (!older) {
                EXPECT_EQ(e[1].kind, TraceKind::set_feature);
                // The command word starts at byte 8 with its lowest byte first, so 0x05000000 puts
                // 0x00 in byte 8 and 0x05 in byte 11.
                EXPECT_EQ(e[1].bytes[8], 0x00);
                EXPECT_EQ(e[1].bytes[11], 0x05);  // command word 0x05000000
                EXPECT_EQ(e[2].kind, TraceKind::get_feature);
                EXPECT_EQ(e[2].report_id(), kReportDevCtrl);
            }
            EXPECT_EQ(log_history(), "");
        }
    }
}

// A switch that fails after the header was rewritten (here the module finds
// the version-string record's CRC wrong) leaves the header's bit at update
// while the normal code runs. The next switch must not take the bit's word
// for it.
TEST_F(ModeSwitchTest, AHeaderBitLeftByAFailedSwitchDoesNotCountAsTheModuleBeingThere) {
    start(R"("faults": {"fail_checks": ["version_string"]})");
    EXPECT_FALSE(kiv_switch_mode(vid, pid, handle, dev_mode::update, {}));
    // Bit 0 of byte 4 is the header's mode bit, 1 for update. Together with the running mode
    // checked next, this sets up the disagreement the test needs; without it the later calls would
    // prove nothing.
    ASSERT_EQ(module().state().device_info[4] & 1, 1) << "the header was rewritten";
    ASSERT_EQ(module().mode(), FwMode::normal);

    // The fault still there: the switch is tried again and fails again.
    log_clear();
    // A switch that trusted the header's bit would return true here without doing anything.
    EXPECT_FALSE(kiv_switch_mode(vid, pid, handle, dev_mode::update, {}));
    EXPECT_TRUE(log_history().ends_with("Fail to set the device mode.\r\n")) << log_history();

    // The fault gone: the switch happens, with its reset.
    module().state().faults.fail_checks.version_string = false;
    // Cleared so that the single reset counted below belongs to this switch.
    sim->clear_trace();
    ASSERT_TRUE(kiv_switch_mode(vid, pid, handle, dev_mode::update, {})) << log_history();
    EXPECT_EQ(module().mode(), FwMode::update);
    EXPECT_EQ(events(TraceKind::reset_requested), 1u);
}

// Firmware that refuses the device-control report cannot say which code runs:
// the header's bit decides, as before.
TEST_F(ModeSwitchTest, AModuleThatCannotAnswerTheModeQueryIsJudgedByItsHeader) {
    start(R"("mode": "update", "faults": {"reject": [{"report": 10}]})");
    ASSERT_TRUE(kiv_switch_mode(vid, pid, handle, dev_mode::update, {})) << log_history();
    EXPECT_EQ(events(TraceKind::reset_requested), 0u);
    // The header already says update, so nothing is rewritten and no reset follows.
    EXPECT_TRUE(trace().sets(kReportDevInfo).empty());
}

TEST_F(ModeSwitchTest, SwitchToUpdateAndBackLeavesTheRecordsIntact) {
    for (bool older : {false, true}) {
        SCOPED_TRACE(older ? "r61" : "current");
        start();
        // Taken by value before the first switch, since the module's own area is rewritten in
        // between.
        const auto records_before = records();

        ASSERT_TRUE(switch_mode(older, dev_mode::update)) << log_history();
        EXPECT_EQ(module().mode(), FwMode::update);
        EXPECT_EQ(events(TraceKind::off_bus), 1u);
        EXPECT_EQ(events(TraceKind::back_on_bus), 1u);
        EXPECT_EQ(trace().sets(kReportDevInfo).size(), 7u);
        EXPECT_TRUE(logged("Wait the device reset.")) << log_history();
        EXPECT_TRUE(logged(" done.\r\n"));

        ASSERT_TRUE(switch_mode(older, dev_mode::normal)) << log_history();
        EXPECT_EQ(module().mode(), FwMode::normal);
        // Two now, as the trace still holds the first switch's events.
        EXPECT_EQ(events(TraceKind::off_bus), 2u);
        EXPECT_EQ(events(TraceKind::back_on_bus), 2u);
        EXPECT_EQ((std::pair{vid, pid}), (std::pair{kModuleVendorId, std::uint16_t{0x3008}}));
        EXPECT_EQ(records(), records_before);
        const auto& s = module().state();
        EXPECT_TRUE(s.version_string_crc_ok && s.model_config_crc_ok);
        EXPECT_NE(handle, kInvalidHandle);

        // The reset, the re-scan and the mode read come after the rewrite.
        const auto& e = trace().entries;
        auto last_area_write = std::find_if(e.rbegin(), e.rend(), [](const sim::TraceEntry& x) {
            return x.kind == TraceKind::set_feature && x.report_id() == kReportDevInfo;
        });
        auto reset = std::find_if(e.rbegin(), e.rend(), [](const sim::TraceEntry& x) {
            return x.kind == TraceKind::reset_requested;
        });
        // Both distances are counted from the end of the trace, so the smaller one is the later
        // event: in ten entries, a reset at index 7 has distance 2 and a write at index 4 has
        // distance 5. A missing reset gives the full size and fails.
        EXPECT_LT(reset - e.rbegin(), last_area_write - e.rbegin());
        EXPECT_EQ(e.back().kind, TraceKind::get_feature);
        EXPECT_EQ(e.back().report_id(), kReportFwHdr);
    }
}

TEST_F(ModeSwitchTest, ModuleBackUnderAnotherKnownIdentifierLeavesItInTheSlots) {
    for (bool older : {false, true}) {
        SCOPED_TRACE(older ? "r61" : "current");
        // The vendor goes in as decimal text and the product as hexadecimal.
        start(R"("update_mode_id": {"vendor": ")" + std::to_string(kModuleVendorId) +
              R"(", "product": "0x3002"})");
        ASSERT_TRUE(switch_mode(older, dev_mode::update)) << log_history();
        EXPECT_EQ(vid, kModuleVendorId);
        EXPECT_EQ(pid, 0x3002);
        EXPECT_TRUE(logged(" -> Open new device: " + [] {
            char id[16];
            std::snprintf(id, sizeof id, "%04x:3002", kModuleVendorId);
            return std::string(id);
        }()));
        // Starts from the product 0x3002 that the first switch left in pid, and has to find the
        // module under 0x3008 again.
        ASSERT_TRUE(switch_mode(older, dev_mode::normal)) << log_history();
        EXPECT_EQ(pid, 0x3008);
    }
}

TEST_F(ModeSwitchTest, OlderSwitchResetsThroughTheHeaderOnly) {
    // Even a module that never leaves the bus gives no warning on this path.
    start(R"("faults": {"stay_on_bus_on_reset": true})");
    ASSERT_TRUE(kiv_switch_mode_older_fw(vid, pid, handle, dev_mode::update, {}, {})) << log_history();
    // Neither the mode query nor a reset goes through the device-control report here; the reset
    // request is the last header set, with 0x08 in byte 1.
    EXPECT_TRUE(trace().sets(kReportDevCtrl).empty());
    const auto headers = trace().sets(kReportFwHdr);
    ASSERT_FALSE(headers.empty());
    EXPECT_EQ(headers.back().bytes[1], 0x08);
    EXPECT_FALSE(logged("[Warning]"));
    EXPECT_TRUE(logged(" done.\r\n"));
    EXPECT_EQ(module().mode(), FwMode::update);
}

// The module leaves the bus on the reset request before its answer reaches
// the host: both switches go through the reset all the same, there and back,
// and wait no longer than for a module whose answer arrives.
TEST_F(ModeSwitchTest, AModuleThatLeavesOnTheResetRequestIsSwitchedAllTheSame) {
    for (bool older : {false, true}) {
        SCOPED_TRACE(older ? "older switch" : "current switch");
        // Indexed by `lost`: 0 for the run whose answer arrives, 1 for the run whose answer is
        // lost.
        std::uint64_t waited[2] = {0, 0};
        for (bool lost : {false, true}) {
            start(lost ? R"("faults": {"reset_answer_lost": true})" : "");
            const std::uint64_t t0 = clock.now_ms();
            ASSERT_TRUE(switch_mode(older, dev_mode::update)) << log_history();
            EXPECT_EQ(module().mode(), FwMode::update);
            ASSERT_TRUE(switch_mode(older, dev_mode::normal)) << log_history();
            EXPECT_EQ(module().mode(), FwMode::normal);
            waited[lost] = clock.now_ms() - t0;
            EXPECT_EQ(events(TraceKind::reset_requested), 2u);
        }
        EXPECT_EQ(waited[1], waited[0]);
        // The run with the lost answer comes last, so its lines are in this log. The text must
        // appear twice, once for each switch; the second search starts one past the first hit so
        // as not to find it again.
        const std::string& log = log_history();
        const std::string left = "The module left the bus on the reset request.\r\nWait the device reset.";
        const auto first = log.find(left);
        ASSERT_NE(first, std::string::npos) << log;
        EXPECT_NE(log.find(left, first + 1), std::string::npos) << log;
        EXPECT_FALSE(logged("Retry[")) << log;
    }
}

TEST_F(ModeSwitchTest, CurrentSwitchUsesTheDeviceControlReset) {
    start();
    ASSERT_TRUE(kiv_switch_mode(vid, pid, handle, dev_mode::update, {}));
    std::size_t resets = 0;
    // Byte 8 is 1 in a reset request and 0 in the mode query, which uses the same report, so
    // queries are not counted.
    for (const auto& e : trace().sets(kReportDevCtrl)) resets += e.bytes[8] == 1;
    EXPECT_EQ(resets, 1u);
}

TEST_F(ModeSwitchTest, ModuleBackInTheOldModeFailsTheSwitch) {
    for (bool older : {false, true}) {
        SCOPED_TRACE(older ? "r61" : "current");
        start(R"("faults": {"update_code_broken": true})");
        EXPECT_FALSE(switch_mode(older, dev_mode::update));
        EXPECT_TRUE(log_history().ends_with("Fail to change the device mode.\r\n")) << log_history();
        EXPECT_EQ(module().mode(), FwMode::normal);
        // The module did come back and was opened again; only its mode is wrong, so the caller
        // still holds an open handle.
        EXPECT_NE(handle, kInvalidHandle);
    }
}

TEST_F(ModeSwitchTest, FailedStepsLeaveTheirLines) {
    struct Case {
        const char* scenario;
        bool older;
        const char* log_end;
    };
    // Each case breaks one step: the header read, the device information write (once for each
    // switch, as the log names a different function), and the return after the reset. Only the end
    // of the log is compared, so lines before it may vary.
    const Case cases[] = {
        {R"("faults": {"reject": [{"report": 3, "direction": "get"}]})", false,
         " @ kiv_get_fw_hdr()\r\nFail to get the firmware header.\r\n"},
        {R"("faults": {"reject": [{"report": 11, "direction": "set"}]})", false,
         "Fail to update the device information. @ kiv_set_dev_mode()\r\nFail to set the device mode.\r\n"},
        {R"("faults": {"reject": [{"report": 11, "direction": "set"}]})", true,
         "Fail to update the device information. @ kiv_set_dev_mode_r61()\r\nFail to set the device "
         "mode.\r\n"},
        {R"("faults": {"never_return_after_reset": true})", false,
         " Failed.\r\nFail to reset the device.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        start(c.scenario);
        EXPECT_FALSE(switch_mode(c.older, dev_mode::update));
        EXPECT_TRUE(log_history().ends_with(c.log_end)) << log_history();
    }
}

TEST_F(ModeSwitchTest, SetDevModeChangesOnlyTheModeBitAndDoesNotReset) {
    start();
    // 3 is binary 11, so its bit 0 asks for update. The stored header changes at once, but the
    // normal code keeps running because no reset is requested.
    ASSERT_TRUE(kiv_set_dev_mode(handle, 3, {}));  // only bit 0 of the mode counts
    EXPECT_EQ(module().state().device_info[4] & 1, 1);
    EXPECT_EQ(module().mode(), FwMode::normal);
    EXPECT_EQ(events(TraceKind::reset_requested), 0u);
}

}  // namespace
}  // namespace kiv
