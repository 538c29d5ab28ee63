// Two sessions on two simulated modules, each from its own thread at once:
// each has its own transcript, outcomes and device choice, and each module
// gets only its own session's reports.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "hid/device_choice.hpp"
#include "log/log.hpp"
#include "ops/cameras.hpp"
#include "ops/i2c_test.hpp"
#include "ops/mode.hpp"
#include "ops/session.hpp"
#include "ops/versions.hpp"
#include "platform/clock.hpp"
#include "platform/hid_backend.hpp"
#include "sim/module.hpp"
#include "sim/simulator.hpp"
#include "sim/trace.hpp"

namespace kiv {
namespace {

constexpr int kRounds = 3;

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// What one thread saw of its session's work.
struct Seen {
    std::string transcript;  // every message its session logged
    std::vector<ops::Outcome> outcomes;
    std::vector<ops::Versions> versions;
};

TEST(TwoSessions, WorkOnTwoModulesAtOnceFromTwoThreads) {
    log_reset();
    platform::VirtualClock clock;
    platform::ScopedClock use_clock(clock);
    // Two modules of one product: only the device choice tells them apart. The
    // first comes back from a switch to update mode as 0x3014; the second
    // refuses to answer the I2C test, which its session logs.
    std::string error;
    auto sim = sim::Simulator::from_json(R"({"devices": [
        {"product": "0x3008", "update_mode_id": {"product": "0x3014"}},
        {"product": "0x3008", "versions": {"normal": "2.5.0101.3"},
         "faults": {"reject": [{"report": 7, "direction": "get"}]}}]})",
                                         &error);
    ASSERT_TRUE(sim) << error;
    platform::ScopedHidBackend use_backend(sim->backend());

    ops::Session switching;
    ops::Session diagnosing;
    switching.choose_device("sim:0");
    diagnosing.choose_device("sim:1");
    Seen a, b;
    switching.log().set_sink([&a](std::string_view m) { a.transcript += m; });
    diagnosing.log().set_sink([&b](std::string_view m) { b.transcript += m; });

    // Both threads start their work together. (Not std::latch: its wait can
    // miss the wake-up in the Windows build's C++ library.)
    std::promise<void> start;
    const std::shared_future<void> go = start.get_future().share();
    std::thread first([&] {
        go.wait();
        for (int i = 0; i < kRounds; ++i) {
            a.outcomes.push_back(ops::switch_mode(switching, ops::ModeTarget::update));
            const auto read = ops::read_versions(switching);
            a.outcomes.push_back(read.outcome);
            a.versions.push_back(read.value.versions);
            a.outcomes.push_back(ops::switch_mode(switching, ops::ModeTarget::normal));
        }
    });
    std::thread second([&] {
        go.wait();
        for (int i = 0; i < kRounds; ++i) {
            const auto read = ops::read_versions(diagnosing);
            b.outcomes.push_back(read.outcome);
            b.versions.push_back(read.value.versions);
            b.outcomes.push_back(ops::suspend_cameras(diagnosing));
            b.outcomes.push_back(ops::resume_cameras(diagnosing));
            b.outcomes.push_back(ops::capture_raw_images(diagnosing).outcome);
            b.outcomes.push_back(ops::test_i2c_path(diagnosing).outcome);
        }
    });
    start.set_value();
    first.join();
    second.join();

    // Each session worked on its own module, and only there.
    ASSERT_EQ(a.outcomes.size(), 3u * kRounds);
    for (std::size_t i = 0; i < a.outcomes.size(); ++i) {
        const ops::Outcome& o = a.outcomes[i];
        ASSERT_TRUE(o.ok()) << i << ": " << o.message;
        ASSERT_TRUE(o.module);
        EXPECT_EQ(o.module->path, "sim:0");
        // After the switch to update mode and the read in it: the update identifier.
        EXPECT_EQ(o.module->id.pid, i % 3 == 2 ? 0x3008 : 0x3014) << i;
    }
    ASSERT_EQ(b.outcomes.size(), 5u * kRounds);
    for (std::size_t i = 0; i < b.outcomes.size(); ++i) {
        const ops::Outcome& o = b.outcomes[i];
        const bool i2c_test = i % 5 == 4;
        EXPECT_EQ(o.error, i2c_test ? ops::ErrorCode::io_error : ops::ErrorCode::none)
            << i << ": " << o.message;
        ASSERT_TRUE(o.module);
        EXPECT_EQ(o.module->path, "sim:1");
    }
    for (const auto& v : a.versions) EXPECT_EQ(v.normal, "2.3.1204.1");
    for (const auto& v : b.versions) EXPECT_EQ(v.normal, "2.5.0101.3");

    // Each transcript holds its own session's messages and none of the other's.
    EXPECT_EQ(count_of(a.transcript, "Wait the device reset."), 2u * kRounds) << a.transcript;
    EXPECT_EQ(count_of(a.transcript, "kiv_mt_cmd"), 0u) << a.transcript;
    EXPECT_EQ(count_of(b.transcript, " @ kiv_mt_cmd()"), 1u * kRounds) << b.transcript;
    EXPECT_EQ(count_of(b.transcript, "Wait the device reset."), 0u) << b.transcript;
    EXPECT_EQ(process_log().history(), "");

    // The device choices stayed each session's own.
    EXPECT_EQ(switching.chosen_device(), "sim:0");
    EXPECT_EQ(diagnosing.chosen_device(), "sim:1");
    EXPECT_EQ(process_device_choice().path(), "");

    // The modules: resets only of the first, camera writes only to the second.
    std::size_t resets_first = 0, resets_second = 0;
    for (const auto& e : sim->trace().entries) {
        if (e.kind != sim::TraceKind::reset_requested) continue;
        (e.module == 0 ? resets_first : resets_second) += 1;
    }
    EXPECT_EQ(resets_first, 2u * kRounds);
    EXPECT_EQ(resets_second, 0u);
    EXPECT_TRUE(sim->module(0).state().diag.camera_writes.empty());
    EXPECT_EQ(sim->module(1).state().diag.camera_writes.size(), (4u + 2u) * kRounds);
    EXPECT_EQ(sim->module(0).mode(), sim::FwMode::normal);
    EXPECT_EQ(sim->open_handles(), 0u);
    log_reset();
}

}  // namespace
}  // namespace kiv
