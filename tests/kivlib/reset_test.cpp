// kiv_reset_dev against the simulated module: the device-control reset, the
// fallback through the header's reset request, the wait for the module to
// drop off the bus and its return, possibly under another identifier.
#include <gtest/gtest.h>

#include "fake_hid_backend.hpp"
#include "hooked_clock.hpp"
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

// The module leaves the bus on the reset request before its answer reaches
// the host (the system fails the request with EIO, and the handle answers
// "not connected" from then on), comes back as a new device at a new path and
// with no place, as a module served through /dev/uhid does. The reset has
// taken effect: it is waited for as any reset, not retried on the dead handle.
TEST_F(ResetTest, AModuleThatLeavesOnTheRequestIsWaitedForAtItsNewPath) {
    const std::string lost_dev_ctrl =
        "HidD_SetFeature() Error:[5]Input/output error\r\n"
        "Fail to set dev ctrl cmd\n @ kiv_set_dev_ctrl()\r\n";
    const std::string refused_dev_ctrl =
        "HidD_SetFeature() Error:[32]Broken pipe\r\n"
        "Fail to set dev ctrl cmd\n @ kiv_set_dev_ctrl()\r\n";
    const std::string lost_header =
        "HidD_SetFeature() Error:[5]Input/output error\r\n"
        " @ kiv_set_fw_hdr()\r\nFail to set the firmware header.\r\n";
    struct Case {
        const char* name;
        std::string keys;
        std::uint16_t back_as;
        std::string log_head;  // before "Wait the device reset."
        std::size_t header_sets;
        std::uint64_t waited_ms;
    };
    const Case cases[] = {
        // Off the bus for 300 ms: the first poll misses it, and the re-scan,
        // which tries the reconnect candidates in turn, opens it the next time
        // it tries its identifier (0x3008 at the fifth attempt, 0x3014 at the seventh).
        {"device-control reset", "", 0x3008, lost_dev_ctrl, 0, 4 * kScanAttemptMs},
        {"device-control reset, back as another product",
         R"(, "return_as": {"vendor": ")" + hex16(V) + R"(", "product": "0x3014"})", 0x3014, lost_dev_ctrl, 0,
         6 * kScanAttemptMs},
        {"device-control reset refused, the header's taken",
         R"(, "reject": [{"report": 10, "direction": "set"}])", 0x3008, refused_dev_ctrl + lost_header, 1,
         4 * kScanAttemptMs},
    };
    for (const Case& c : cases) {
        for (const bool older : {false, true}) {
            if (older && c.header_sets == 0) continue;
            SCOPED_TRACE(std::string(c.name) + (older ? ", older firmware" : ""));
            log_reset();
            use_backend.reset();
            // Older firmware refuses the device-control reset by itself.
            const std::string versions = older ? R"("versions": {"normal": "2.2.1103.0"}, )" : "";
            start(std::string(R"({"new_path_on_return": true, "places_unknown": true, "devices": [{)") +
                  versions + R"("faults": {"reset_answer_lost": true)" + (older ? "" : c.keys) + "}}]}");
            open_module();
            const std::uint64_t t0 = clock.now_ms();
            ASSERT_TRUE(kiv_reset_dev(handle, vid, pid)) << log_history();
            // No retry pause: the wait is the reset's own.
            EXPECT_EQ(clock.now_ms() - t0, c.waited_ms);
            EXPECT_EQ(open_device_path(handle), "sim:1");
            EXPECT_EQ(vid, V);
            EXPECT_EQ(pid, older ? 0x3008 : c.back_as);
            std::size_t header_sets = 0;
            for (const auto& e : sim->trace().reports(3)) header_sets += e.kind == TraceKind::set_feature;
            EXPECT_EQ(header_sets, c.header_sets);
            EXPECT_EQ(sim->trace().of_kind(TraceKind::reset_requested).size(), 1u);
            const std::string& log = log_history();
            EXPECT_TRUE(log.starts_with((older ? refused_dev_ctrl + lost_header : c.log_head) +
                                        "The module left the bus on the reset request.\r\n"
                                        "Wait the device reset.."))
                << log;
            EXPECT_TRUE(log.ends_with(" done.\r\n")) << log;
            EXPECT_EQ(log.find("[Warning]"), std::string::npos) << log;
            kiv_fw_hdr hdr;
            EXPECT_TRUE(kiv_get_fw_hdr(handle, &hdr, nullptr));
            kiv_close_dev(handle);
            handle = kInvalidHandle;
            EXPECT_EQ(sim->open_handles(), 0u);
        }
    }
}

// A module that refuses a request and stays on the bus has not left: the
// device-control refusal still falls back to the header at once, and a
// refused header still fails the reset once the system has had its moment to
// take a departed module off its list, nothing more.
TEST_F(ResetTest, AModuleThatRefusesAndStaysIsNotTakenForGone) {
    struct Case {
        const char* name;
        const char* reject;
        bool ok;
        const char* log_end;
    };
    const Case cases[] = {
        {"report 10 refused", R"([{"report": 10, "direction": "set"}])", true, " done.\r\n"},
        {"both refused", R"([{"report": 10, "direction": "set"}, {"report": 3, "direction": "set"}])", false,
         " @ kiv_set_fw_hdr()\r\nFail to set the firmware header.\r\n"},
        {"header unreadable", R"([{"report": 10, "direction": "set"}, {"report": 3, "direction": "get"}])",
         false, " @ kiv_get_fw_hdr()\r\nFail to get the firmware header.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_reset();
        kiv_close_dev(handle);
        use_backend.reset();
        start(std::string(R"({"places_unknown": true, "devices": [{"faults": {"reject": )") + c.reject +
              "}}]}");
        open_module();
        const kiv_handle before = handle;
        const std::uint64_t t0 = clock.now_ms();
        EXPECT_EQ(kiv_reset_dev(handle, vid, pid), c.ok);
        const std::string& log = log_history();
        EXPECT_TRUE(log.ends_with(c.log_end)) << log;
        EXPECT_EQ(log.find("left the bus"), std::string::npos) << log;
        if (!c.ok) {
            EXPECT_EQ(handle, before);
            EXPECT_EQ(clock.now_ms() - t0, kLeaveNoticeMs);
        }
    }
}

// The real stack's race: the request fails with EIO while the module is
// still listed, and the header fallback on the now dead handle is answered
// "not connected". That answer is the reset taking effect; the module is back
// at the next free node.
class ResetOnTheSystemStackTest : public ::testing::Test {
protected:
    void SetUp() override { log_reset(); }
    void TearDown() override {
        kiv_close_dev(handle);
        log_reset();
    }
    HookedClock clock;
    platform::ScopedClock use_clock{clock};
    FakeHidBackend fake;
    platform::ScopedHidBackend use_backend{fake};
    kiv_handle handle = kInvalidHandle;
    std::uint16_t vid = V, pid = 0x3008;
    static constexpr std::uint16_t V = kModuleVendorId;
};

TEST_F(ResetOnTheSystemStackTest, ANotConnectedHeaderFallbackMeansTheModuleHasLeft) {
    fake.add("/dev/hidraw0", V, 0x3008);
    handle = kiv_open_dev(vid, pid);
    ASSERT_NE(handle, kInvalidHandle);
    const kiv_handle dead = handle;
    fake.exchange = [&](bool set, std::uint8_t* report, std::size_t) {
        if (fake.exchanged_on.back() != dead) return 0;
        if (set && report[0] == 10) return EIO;  // still listed when the request fails
        fake.devices.clear();                    // gone by the next exchange
        return ENODEV;
    };
    clock.after_sleep = [&] {
        if (fake.devices.empty()) fake.add("/dev/hidraw1", V, 0x3008);
    };
    ASSERT_TRUE(kiv_reset_dev(handle, vid, pid)) << log_history();
    EXPECT_EQ(open_device_path(handle), "/dev/hidraw1");
    // Back during the first attempt of the re-scan; 0x3008 is tried again at its fifth.
    EXPECT_EQ(clock.now_ms(), 4 * kScanAttemptMs);
    EXPECT_EQ(log_history(),
              "HidD_SetFeature() Error:[5]Input/output error\r\n"
              "Fail to set dev ctrl cmd\n @ kiv_set_dev_ctrl()\r\n"
              "HidD_GetFeature() Error:[19]No such device\r\n @ kiv_get_fw_hdr()\r\n"
              "Fail to get the firmware header.\r\n"
              "The module left the bus on the reset request.\r\n"
              "Wait the device reset..... done.\r\n");
    kiv_close_dev(handle);
    handle = kInvalidHandle;
    EXPECT_EQ(fake.open_handles(), 0u);
}

// The system's notice comes late: neither failed request says the device is
// gone (Wine answers a request on a hidraw device that is gone with a
// general failure, as it does a refused one), and the system lists it until
// it has heard of the departure. The reset gives it that moment, and no more.
TEST_F(ResetOnTheSystemStackTest, AModuleListedAMomentAfterItLeftHasLeft) {
    struct Case {
        const char* name;
        std::uint64_t off_the_list_after_ms;
        bool ok;
    };
    const Case cases[] = {
        {"off the list soon", 300, true},
        {"off the list only after the moment", kLeaveNoticeMs + kLeaveNoticePollMs, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_reset();
        fake.devices.clear();
        fake.add("/dev/hidraw0", V, 0x3008);
        handle = kiv_open_dev(vid, pid);
        ASSERT_NE(handle, kInvalidHandle);
        const kiv_handle dead = handle;
        fake.exchange = [&](bool, std::uint8_t*, std::size_t) {
            return fake.exchanged_on.back() == dead ? EIO : 0;
        };
        const std::uint64_t t0 = clock.now_ms();
        bool gone = false;
        clock.after_sleep = [&] {
            if (!gone && clock.now_ms() - t0 >= c.off_the_list_after_ms) {
                fake.devices.clear();
                gone = true;
            } else if (gone && fake.devices.empty()) {
                fake.add("/dev/hidraw1", V, 0x3008);
            }
        };
        const std::string failures =
            "HidD_SetFeature() Error:[5]Input/output error\r\n"
            "Fail to set dev ctrl cmd\n @ kiv_set_dev_ctrl()\r\n"
            "HidD_GetFeature() Error:[5]Input/output error\r\n @ kiv_get_fw_hdr()\r\n"
            "Fail to get the firmware header.\r\n";
        EXPECT_EQ(kiv_reset_dev(handle, vid, pid), c.ok) << log_history();
        if (c.ok) {
            EXPECT_EQ(open_device_path(handle), "/dev/hidraw1");
            EXPECT_TRUE(log_history().starts_with(failures +
                                                  "The module left the bus on the reset request.\r\n"
                                                  "Wait the device reset."))
                << log_history();
            EXPECT_TRUE(log_history().ends_with(" done.\r\n")) << log_history();
        } else {
            EXPECT_EQ(handle, dead);
            EXPECT_EQ(clock.now_ms() - t0, kLeaveNoticeMs);
            EXPECT_EQ(log_history(), failures);
        }
        clock.after_sleep = nullptr;
        kiv_close_dev(handle);
        handle = kInvalidHandle;
        EXPECT_EQ(fake.open_handles(), 0u);
    }
}

}  // namespace
}  // namespace kiv::test
