/*
 * Runs the module lookup, the feature exchange with its retries, and the scan for a moved module
 * against a fake device list and a virtual clock, so that waits of many seconds are counted rather
 * than slept. A test fills the fake, calls the transport, then compares returned slots, log text,
 * pauses and opens with exact values. Log text and the installed clock and backend are shared
 * state outside the tests, which is why the fixture sets them up and puts them back around each
 * one. The scan tests reuse that fixture.
 */
#include "hid/transport.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fake_hid_backend.hpp"
#include "log/log.hpp"
#include "platform/clock.hpp"
#include "platform/debug_output.hpp"
#include "platform/hid_backend.hpp"

namespace kiv {
namespace {

constexpr std::uint16_t V = kModuleVendorId;

class TransportTest : public ::testing::Test {
protected:
    // The log history outlives a test, so it is reset on both sides: exact comparisons below would
    // otherwise see lines of an earlier test.
    void SetUp() override { log_reset(); }
    void TearDown() override { log_reset(); }

    static std::size_t count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    // Declaration order matters: the scoped objects hold on to the clock and the fake declared
    // before them, and members are destroyed in reverse, so each scoped object goes before what it
    // refers to.
    platform::VirtualClock clock;
    platform::ScopedClock use_clock{clock};
    test::FakeHidBackend fake;
    platform::ScopedHidBackend use_backend{fake};
};

TEST_F(TransportTest, CheckChoosesByTableOrderNotListingOrder) {
    fake.add("mouse", 0x046d, 0xc077);
    fake.add("later-in-table", V, 0x3008);
    fake.add("earlier-in-table", V, 0x3002);
    kiv_dev_id id{};
    kiv_handle h = kiv_chk_dev(&id);
    ASSERT_NE(h, kInvalidHandle);
    // 0x3008 is listed first, yet 0x3002 wins: the order of the known-module table decides, so the
    // choice does not depend on how the system happens to list interfaces.
    EXPECT_EQ(id, (kiv_dev_id{V, 0x3002}));
    kiv_close_dev(h);
    EXPECT_EQ(fake.open_handles(), 0u);
    EXPECT_EQ(log_history(), "");
}

TEST_F(TransportTest, CheckWithNoKnownModuleLeavesIdAndSaysSo) {
    fake.add("mouse", 0x046d, 0xc077);
    fake.add("busy-elsewhere", V, 0x3008);
    fake.devices.back().openable = false;  // opened exclusively by another program
    // Values no module here has, so that a failed check which wrote to the slot would show.
    kiv_dev_id id{1, 2};
    EXPECT_EQ(kiv_chk_dev(&id), kInvalidHandle);
    EXPECT_EQ(id, (kiv_dev_id{1, 2}));
    EXPECT_EQ(log_history(), "Don't find kiv device. @ kiv_chk_dev()\r\n");
}

TEST_F(TransportTest, OpenSkipsInactiveInterfacesWithOneLine) {
    // The last argument is the interface's flag value; 0 marks it inactive. It carries the wanted
    // identifier, so only the flag can make the open pass it over.
    fake.add("gone", V, 0x3008, 0);
    fake.add("other", 0x1234, 0x5678);
    fake.add("module", V, 0x3008);
    kiv_handle h = kiv_open_dev(V, 0x3008);
    ASSERT_NE(h, kInvalidHandle);
    EXPECT_EQ(log_history(), "Devce IF[0]: flag: 0x00000000\r\n");
    kiv_close_dev(h);
}

// The listing's identifiers decide which interfaces are opened at all; where
// it gives none, the interface is opened and its attributes decide.
TEST_F(TransportTest, OpenOpensOnlyInterfacesListedUnderTheWantedIdentifier) {
    fake.add("mouse", 0x046d, 0xc077);
    fake.add("keyboard", V, 0x3002);  // a known module, but not the one wanted
    fake.add("unnamed", 0, 0);        // the listing could not tell
    fake.add("module", V, 0x3008);
    kiv_handle h = kiv_open_dev(V, 0x3008);
    ASSERT_NE(h, kInvalidHandle);
    // The two opens are "unnamed" and "module". The first turns out to have other attributes and
    // must be closed again, or its handle would leak.
    EXPECT_EQ(fake.opens, 2);
    EXPECT_EQ(fake.closed, std::vector<std::string>{"unnamed"});
    kiv_close_dev(h);
}

TEST_F(TransportTest, OpenPassesOverAnInterfaceWhoseAttributesCannotBeRead) {
    fake.add("broken", 0, 0);
    fake.devices.back().attributes_fail = true;
    fake.add("module", V, 0x3008);
    kiv_handle h = kiv_open_dev(V, 0x3008);
    EXPECT_NE(h, kInvalidHandle);
    EXPECT_EQ(log_history(), "[0000001f] A device attached to the system is not functioning.\r\n");
    kiv_close_dev(h);
    // Zero also covers the interface whose attributes failed: it was opened before the failure and
    // must have been closed.
    EXPECT_EQ(fake.open_handles(), 0u);
}

TEST_F(TransportTest, OpenReportsAFailedEnumerationWithTheSystemsText) {
    fake.enumerate_fails = true;
    EXPECT_EQ(kiv_open_dev(V, 0x3008), kInvalidHandle);
    // The bracketed number is the error code in hexadecimal: 0000000d is 13, "Permission denied".
    EXPECT_EQ(log_history(), "[0000000d] Permission denied\r\n");
    EXPECT_EQ(kiv_chk_dev(nullptr), kInvalidHandle);
    // Only the end is compared, because the history still holds the line of the open above.
    EXPECT_TRUE(
        log_history().ends_with("[0000000d] Permission denied\r\nDon't find kiv device. @ kiv_chk_dev()\r\n"))
        << log_history();
}

// Windows compares its device paths without regard to case; the other systems byte for byte.
TEST_F(TransportTest, DevicePathsCompareAsTheSystemDoes) {
    struct Case {
        const char* a;
        const char* b;
        bool same_exactly;
        bool same_ignoring_case;
    };
    const Case cases[] = {
        {"/dev/hidraw3", "/dev/hidraw3", true, true},
        {"/dev/hidraw3", "/dev/hidraw31", false, false},
        {R"(\\?\hid#vid_1209&pid_3008#7&1a2b&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})",
         R"(\\?\HID#VID_1209&PID_3008#7&1A2B&0&0000#{4D1E55B2-F16F-11CF-88CB-001111000030})", false, true},
        {R"(\\?\hid#vid_1209&pid_3008#7&1a2b&0&0000)", R"(\\?\hid#vid_1209&pid_3008#7&1a2b&0&0001)", false,
         false},
    };
#ifdef _WIN32
    // The mode is pinned per platform first: the loop below picks its expected column by this same
    // function, so a wrong mode would otherwise go unnoticed.
    ASSERT_TRUE(platform::device_paths_ignore_case());
#else
    ASSERT_FALSE(platform::device_paths_ignore_case());
#endif
    for (const Case& c : cases)
        EXPECT_EQ(platform::same_device_path(c.a, c.b),
                  platform::device_paths_ignore_case() ? c.same_ignoring_case : c.same_exactly)
            << c.a << " / " << c.b;
}

// error_lines counts failed exchanges, retry_lines the pauses that follow them; code is what the
// fake returns for every exchange.
struct RetryCase {
    const char* name;
    bool set;
    int code;
    std::size_t error_lines;
    std::size_t retry_lines;
};

class FeatureRetryTest : public TransportTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(FeatureRetryTest, OnlyNotConnectedIsRetried) {
    const RetryCase& c = GetParam();
    std::string all;  // log_history is bounded; the debug output sees every message
    // The sink captures a local by reference, so it has to be removed before this test returns.
    platform::set_debug_sink([&](std::string_view s) { all += s; });
    fake.add("module", V, 0x3008);
    kiv_handle h = kiv_open_dev(V, 0x3008);
    fake.exchange = [&](bool, std::uint8_t*, std::size_t) { return c.code; };
    std::uint8_t report[64] = {10};
    bool ok = c.set ? _set_feature(h, report, sizeof report) : _get_feature(h, report, sizeof report);
    platform::set_debug_sink({});
    EXPECT_FALSE(ok);

    const std::string error_line = std::string(c.set ? "HidD_SetFeature()" : "HidD_GetFeature()") +
                                   " Error:[" + std::to_string(c.code) + "]" +
                                   (c.code == ENODEV ? "No such device\r\n" : "Broken pipe\r\n");
    std::string expected;
    // For ENODEV this builds 100 error lines with Retry[0] to Retry[99], so even the last failure
    // is followed by a pause. For EPIPE it builds one error line, with no retry and no pause.
    for (std::size_t i = 0; i < c.error_lines; ++i) {
        expected += error_line;
        if (i < c.retry_lines) expected += "Retry[" + std::to_string(i) + "] ...\n";
    }
    EXPECT_EQ(all, expected);
    EXPECT_EQ(clock.total_slept_ms(), c.retry_lines * kFeatureRetryPauseMs);
    kiv_close_dev(h);
    EXPECT_EQ(fake.open_handles(), 0u);
}

// A device still listed that answers "not connected" for a while: each retry
// goes to a fresh open of it, never to the handle that failed.
TEST_F(TransportTest, ExchangeRecoversAfterShortDisconnectionOnAFreshHandle) {
    fake.add("module", V, 0x3008);
    kiv_handle h = kiv_open_dev(V, 0x3008);
    // Exchanges one and two fail and the third succeeds, which gives two pauses and the lines
    // Retry[0] and Retry[1].
    int failures = 2;
    fake.exchange = [&](bool, std::uint8_t*, std::size_t) { return failures-- > 0 ? ENODEV : 0; };
    std::uint8_t report[72] = {3};
    EXPECT_TRUE(_get_feature(h, report, sizeof report));
    EXPECT_EQ(clock.total_slept_ms(), 2u * kFeatureRetryPauseMs);
    EXPECT_NE(log_history().find("Retry[1] ...\n"), std::string::npos);
    ASSERT_EQ(fake.exchanged_on.size(), 3u);
    EXPECT_EQ(fake.exchanged_on[0], h);
    EXPECT_NE(fake.exchanged_on[1], h);
    EXPECT_NE(fake.exchanged_on[2], fake.exchanged_on[1]);
    // The caller's handle now stands for the last open.
    fake.exchange = [](bool, std::uint8_t*, std::size_t) { return 0; };
    EXPECT_TRUE(_set_feature(h, report, sizeof report));
    // The caller passes the old value h, but the backend sees the handle of the third exchange.
    EXPECT_EQ(fake.exchanged_on.back(), fake.exchanged_on[2]);
    kiv_close_dev(h);
    EXPECT_EQ(fake.open_handles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Codes, FeatureRetryTest,
                         ::testing::Values(RetryCase{"SetGone", true, ENODEV, 100, 100},
                                           RetryCase{"GetGone", false, ENODEV, 100, 100},
                                           RetryCase{"SetRejected", true, EPIPE, 1, 0},
                                           RetryCase{"GetRejected", false, EPIPE, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

class ScanTest : public TransportTest {};

TEST_F(ScanTest, FindsTheModuleUnderAnotherIdentifierAndRewritesTheSlots) {
    fake.add("bootloader", kAltVendorId, 0x8002);
    kiv_handle h = kInvalidHandle;
    std::uint16_t vid = V, pid = 0x3008;
    ASSERT_TRUE(_scan_dev(h, vid, pid));
    EXPECT_NE(h, kInvalidHandle);
    EXPECT_EQ(vid, kAltVendorId);
    EXPECT_EQ(pid, 0x8002);
    // Candidates 0 to 6 failed before candidate 7 opened.
    EXPECT_EQ(log_history(), ".......\r\n -> Open new device: 093a:8002 ...");
    // A pause follows each failed candidate and none follows the hit, matching the seven dots.
    EXPECT_EQ(clock.sleep_count(kScanPauseMs), 7u);
    kiv_close_dev(h);
}

TEST_F(ScanTest, AModuleOutsideTheCandidatesIsFoundOnlyUnderItsOwnIdentifier) {
    fake.add("m3003", V, 0x3003);
    kiv_handle h = kInvalidHandle;
    std::uint16_t vid = V, pid = 0x3003;
    ASSERT_TRUE(_scan_dev(h, vid, pid));
    EXPECT_EQ(pid, 0x3003);
    // No dots: the module's own identifier matched without a failed attempt before it.
    EXPECT_EQ(log_history(), "");
    kiv_close_dev(h);

    std::uint16_t other_pid = 0x3008;
    // The 0x3003 module is still listed, but the slot now names 0x3008, so nothing leads the scan
    // to it.
    EXPECT_FALSE(_scan_dev(h, vid, other_pid));
    EXPECT_EQ(h, kInvalidHandle);
}

TEST_F(ScanTest, GivesUpAfter2400Attempts) {
    // An arbitrary value that was never opened, to show that a failed scan overwrites the slot.
    kiv_handle h = 7;
    std::uint16_t vid = V, pid = 0x3008;
    EXPECT_FALSE(_scan_dev(h, vid, pid));
    EXPECT_EQ(h, kInvalidHandle);
    // Pauses lie between attempts only, so 2400 attempts make 2399 pauses. The list is read anew
    // for each attempt, which lets a module that appears midway be seen.
    EXPECT_EQ(clock.sleep_count(kScanPauseMs), kScanAttempts - 1);
    EXPECT_EQ(fake.enumerations, static_cast<int>(kScanAttempts));
}

TEST_F(ScanTest, OpenOrScanSaysWhatItDid) {
    fake.add("moved", V, 0x3002);
    kiv_handle h = kInvalidHandle;
    std::uint16_t vid = V, pid = 0x3008;
    ASSERT_TRUE(_open_or_scan_dev(h, vid, pid));
    EXPECT_EQ(pid, 0x3002);
    // The vendor number is formatted from the constant, so the expected text follows it. Four
    // digits and the terminator fit the buffer.
    const std::string v = [] {
        char b[8];
        std::snprintf(b, sizeof b, "%04x", kModuleVendorId);
        return std::string(b);
    }();
    EXPECT_EQ(log_history(), "Fail to open the HID device 0x" + v +
                                 ":0x3008\r\nTry to scan another device ..\r\n -> Open new device: " + v +
                                 ":3002 ... Done.\r\n");
    kiv_close_dev(h);

    fake.devices.clear();
    log_clear();
    // The slots now hold 0x3002 from the first scan; with an empty list both the open and the
    // whole scan fail.
    EXPECT_FALSE(_open_or_scan_dev(h, vid, pid));
    EXPECT_TRUE(log_history().ends_with(" Failed.\r\n"));
}

}  // namespace
}  // namespace kiv
