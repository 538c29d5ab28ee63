// A module that answers "not connected" in the middle of a command: its
// handle is dead for good, so the exchange waits for the module and resumes
// on a fresh open of it, within the retry budget (100 attempts a second
// apart), and a stop request ends the wait at once.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "fake_hid_backend.hpp"
#include "hooked_clock.hpp"
#include "hid/transport.hpp"
#include "image_test_support.hpp"
#include "kivlib/device_control.hpp"
#include "platform/clock.hpp"
#include "platform/stop_request.hpp"
#include "sim/simulator.hpp"
#include "sim/trace.hpp"

namespace kiv {
namespace {

using test::HookedClock;

std::size_t reopen_count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class ReopenTest : public ::testing::Test {
protected:
    void TearDown() override {
        kiv_close_dev(handle);
        platform::clear_stop();
    }

    // One module 0x3008 with these extra keys, opened as a command opens it.
    void start(const std::string& keys) {
        kiv_close_dev(handle);
        handle = kInvalidHandle;
        use_backend.reset();
        std::string error;
        sim = sim::Simulator::from_json(R"({"devices": [{"product": "0x3008", )" + keys + "}]}", &error);
        ASSERT_TRUE(sim) << error;
        use_backend = std::make_unique<platform::ScopedHidBackend>(sim->backend());
        handle = kiv_open_dev(kModuleVendorId, 0x3008);
        ASSERT_NE(handle, kInvalidHandle);
        log.clear();
    }
    // The firmware-mode query: two exchanges (a set, then a get of report 10).
    bool ask_mode(std::uint32_t* mode) { return kiv_get_fw_mode(handle, mode); }

    HookedClock clock;
    platform::ScopedClock use_clock{clock};
    test::LogCapture log;
    std::unique_ptr<sim::Simulator> sim;
    std::unique_ptr<platform::ScopedHidBackend> use_backend;
    kiv_handle handle = kInvalidHandle;
};

// The module is there again at its path: the exchange goes to a fresh open of
// it, and the caller's handle stands for that open from then on.
TEST_F(ReopenTest, TheExchangeResumesOnTheReopenedModule) {
    struct Case {
        const char* name;
        std::string keys;
        std::uint64_t waited_ms;
        std::size_t error_lines;
        bool back_line;  // the module was found gone before it was back
    };
    const Case cases[] = {
        // Off the bus for 300 ms: found again at the first look, a second later.
        {"drop at the first report", R"("faults": {"drop_off_bus_at": {"report": 10, "count": 1}})", 1000, 1,
         false},
        // Off the bus for 2.5 s: two looks find nothing.
        {"drop, back after 2.5 s",
         R"("reset_off_bus_ms": 2500, "faults": {"drop_off_bus_at": {"report": 10, "count": 1}})", 3000, 1,
         true},
        // Still listed, "not connected" for three exchanges: reopened each time.
        {"not connected three times", R"("faults": {"not_connected_exchanges": 3})", 3000, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.keys);
        const kiv_handle held = handle;
        const std::uint64_t t0 = clock.now_ms();
        std::uint32_t mode = 0;
        ASSERT_TRUE(ask_mode(&mode)) << log.text();
        EXPECT_EQ(mode, fw_mode::normal);
        EXPECT_EQ(clock.now_ms() - t0, c.waited_ms);
        EXPECT_EQ(handle, held);
        EXPECT_EQ(reopen_count_of(log.text(), "HidD_SetFeature() Error:[19]No such device\r\n"),
                  c.error_lines)
            << log.text();
        EXPECT_EQ(log.text().find("Retry[0] ...\n"), log.text().find("No such device\r\n") + 16)
            << log.text();
        EXPECT_EQ(log.text().ends_with("The device is back.\r\n"), c.back_line) << log.text();
        // Later exchanges on the same handle value reach the module at once.
        log.clear();
        ASSERT_TRUE(ask_mode(&mode));
        EXPECT_EQ(log.text(), "");
        // Closing the handle closes every open made for it.
        kiv_close_dev(handle);
        handle = kInvalidHandle;
        EXPECT_EQ(sim->open_handles(), 0u);
    }
}

TEST_F(ReopenTest, AModuleThatNeverComesBackFailsAfterOneBudgetAndThenAtOnce) {
    start(R"("faults": {"never_return_after_reset": true, "drop_off_bus_at": {"report": 10, "count": 1}})");
    std::uint32_t mode = 0;
    const std::uint64_t t0 = clock.now_ms();
    EXPECT_FALSE(ask_mode(&mode));
    EXPECT_EQ(clock.now_ms() - t0, kFeatureAttempts * kFeatureRetryPauseMs);
    // One failed exchange, then a look a second for the module, each with its retry line.
    EXPECT_EQ(reopen_count_of(log.text(), "HidD_SetFeature() Error:[19]No such device\r\n"), 1u);
    EXPECT_EQ(reopen_count_of(log.text(), " ...\n"), kFeatureAttempts);
    EXPECT_NE(log.text().find("Retry[99] ...\nThe device left the bus and did not come back.\r\n"),
              std::string::npos)
        << log.text();

    // What the command tries next on the same handle fails without waiting again.
    log.clear();
    const std::uint64_t t1 = clock.now_ms();
    kiv_fw_hdr hdr;
    EXPECT_FALSE(kiv_get_fw_hdr(handle, &hdr, nullptr));
    EXPECT_EQ(clock.now_ms(), t1);
    EXPECT_EQ(log.text(), "The device left the bus and did not come back.\r\n @ kiv_get_fw_hdr()\r\n");
}

// Given up on, the handle still takes the module back when it has returned by
// the next exchange; the same identifier at the same path only.
TEST_F(ReopenTest, AHandleGivenUpOnTakesTheModuleBackLater) {
    start(R"("reset_off_bus_ms": 150000, "faults": {"drop_off_bus_at": {"report": 10, "count": 1}})");
    std::uint32_t mode = 0;
    EXPECT_FALSE(ask_mode(&mode));
    clock.inner.advance(60000);  // the module is back at 150 s
    log.clear();
    const std::uint64_t t1 = clock.now_ms();
    EXPECT_TRUE(ask_mode(&mode)) << log.text();
    EXPECT_EQ(clock.now_ms(), t1);
    EXPECT_EQ(log.text(), "");
}

TEST_F(ReopenTest, AModuleBackUnderAnotherIdentifierIsNotTakenForIt) {
    start(R"("faults": {"drop_off_bus_at": {"report": 10, "count": 1}, "return_as": {"product": "0x3002"}})");
    std::uint32_t mode = 0;
    EXPECT_FALSE(ask_mode(&mode));
    EXPECT_EQ(sim->trace().reports(10).size(), 1u);  // nothing went to the interface under its new identifier
    EXPECT_NE(log.text().find("Retry[99] ...\nThe device left the bus and did not come back.\r\n"),
              std::string::npos);
}

// A stop request (SIGINT, SIGTERM) ends the wait at its next slice, already at the first level.
TEST_F(ReopenTest, AStopRequestEndsTheWaitAtOnce) {
    start(R"("faults": {"never_return_after_reset": true, "drop_off_bus_at": {"report": 10, "count": 1}})");
    std::uint64_t stopped_at = 0;
    clock.after_sleep = [&] {
        if (stopped_at == 0 && log.text().find("Retry[2]") != std::string::npos) {
            platform::request_stop();
            stopped_at = clock.now_ms();
        }
    };
    std::uint32_t mode = 0;
    EXPECT_FALSE(ask_mode(&mode));
    clock.after_sleep = {};
    ASSERT_NE(stopped_at, 0u);
    EXPECT_EQ(platform::stop_level(), platform::StopLevel::at_safe_point);
    EXPECT_EQ(clock.now_ms(), stopped_at);
    EXPECT_NE(log.text().find("Retry[2] ...\nStopped: the wait for the device was ended on request.\r\n"),
              std::string::npos)
        << log.text();
    EXPECT_EQ(log.text().find("Retry[3]"), std::string::npos);
}

// The module comes back at another path (the system listed it anew, and
// cannot say where it sits): it is followed there, the successor of a chosen
// module or, without a choice, an interface under its identifiers; never an
// interface that was listed beside it when it went.
class ReopenElsewhereTest : public ::testing::Test {
protected:
    void TearDown() override { choose_device({}); }

    HookedClock clock;
    platform::ScopedClock use_clock{clock};
    test::FakeHidBackend fake;
    platform::ScopedHidBackend use_backend{fake};
    test::LogCapture log;
};

TEST_F(ReopenElsewhereTest, FollowedToANewPathButNeverToAnInterfaceListedBeside) {
    struct Case {
        const char* name;
        bool chosen;
        bool other_at_new;  // another 0x3008 module is listed at "new" from the start
        bool found;
    };
    const Case cases[] = {
        {"no choice: by its identifiers", false, false, true},
        {"chosen: followed to its successor", true, false, true},
        {"no choice, but an interface listed before is another module", false, true, false},
        {"chosen, but an interface listed before is another module", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.devices.clear();
        fake.add("old", kModuleVendorId, 0x3008);
        if (c.other_at_new) fake.add("new", kModuleVendorId, 0x3008);
        choose_device(c.chosen ? "old" : "");
        kiv_handle h = kiv_open_dev(kModuleVendorId, 0x3008);
        ASSERT_NE(h, kInvalidHandle);
        // The handle dies with the module's leaving; it is listed at "new" during the first pause.
        fake.exchange = [&](bool, std::uint8_t*, std::size_t) {
            return fake.exchanged_on.back() == h ? ENODEV : 0;
        };
        fake.devices.erase(fake.devices.begin());
        clock.after_sleep = [&] {
            if (fake.devices.empty()) fake.add("new", kModuleVendorId, 0x3008);
        };
        std::uint8_t report[64] = {10};
        EXPECT_EQ(_get_feature(h, report, sizeof report), c.found);
        clock.after_sleep = {};
        if (c.found) {
            EXPECT_EQ(open_device_path(h), "new");
        }
        if (c.chosen) {
            EXPECT_EQ(chosen_device(), c.found ? "new" : "old");
        }
        if (c.other_at_new) {
            EXPECT_EQ(fake.exchanged_on.size(), 1u);  // the other module got nothing
        }
        kiv_close_dev(h);
        EXPECT_EQ(fake.open_handles(), 0u);
        fake.exchanged_on.clear();
        choose_device({});
    }
}

// A module that drops off the bus mid-command and comes back as a new device
// where the system gives no places (a module served through /dev/uhid): the
// exchange resumes on it at its new path; its twin of the same product, on the
// bus all along, is never taken for it.
TEST(ReopenWithoutPlaces, TheExchangeResumesAtTheNewPathAndTheTwinIsLeftAlone) {
    struct Case {
        const char* name;
        bool twin;
        bool back;
    };
    const Case cases[] = {
        {"alone", false, true},
        {"beside its twin", true, true},
        {"beside its twin, never back", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HookedClock clock;
        platform::ScopedClock use_clock{clock};
        test::LogCapture log;
        const std::string dropping = std::string(R"({"product": "0x3008", "faults": {"drop_off_bus_at": )") +
                                     R"({"report": 10, "count": 1, "for_good": )" +
                                     (c.back ? "false" : "true") + "}}}";
        const std::string twin = c.twin ? R"(, {"product": "0x3008"})" : "";
        std::string error;
        auto sim = sim::Simulator::from_json(
            R"({"new_path_on_return": true, "places_unknown": true, "devices": [)" + dropping + twin + "]}",
            &error);
        ASSERT_TRUE(sim) << error;
        platform::ScopedHidBackend use_backend(sim->backend());
        constexpr std::size_t dropped = 0;
        kiv_handle handle = kiv_open_dev(kModuleVendorId, 0x3008);
        ASSERT_EQ(open_device_path(handle), "sim:0");

        std::uint32_t mode = 0;
        EXPECT_EQ(kiv_get_fw_mode(handle, &mode), c.back) << log.text();
        if (c.back) {
            EXPECT_EQ(clock.now_ms(), kFeatureRetryPauseMs);  // found at the first look
            EXPECT_EQ(open_device_path(handle), c.twin ? "sim:2" : "sim:1");
            EXPECT_EQ(sim->trace().entries.back().module, dropped);
        } else {
            EXPECT_EQ(clock.now_ms(), kFeatureAttempts * kFeatureRetryPauseMs);
        }
        for (const auto& e : sim->trace().entries)
            EXPECT_FALSE(e.is_report() && e.module != dropped) << sim->trace().to_text();
        kiv_close_dev(handle);
        EXPECT_EQ(sim->open_handles(), 0u);
    }
}

}  // namespace
}  // namespace kiv
