// How long the Reset command waits for the module to drop off the bus and to
// come back, on the virtual clock, in both front ends: the console logs into
// its memo (which pauses 100 ms after every message), kivtool runs the
// operation with no memo at all. Both must wait at least the whole budget: 50
// disconnect polls of 100 ms plus the memo's pause (10 s), 2400 reconnect
// attempts of 12 ms plus the memo's pause (about four and a half minutes).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "console/form1.hpp"
#include "console/reset_command.hpp"
#include "console_recorder_ui.hpp"
#include "hid/transport.hpp"
#include "kivlib/device_control.hpp"
#include "log/log.hpp"
#include "ops/reset.hpp"
#include "platform/clock.hpp"
#include "platform/hid_backend.hpp"
#include "sim/simulator.hpp"

namespace kiv {
namespace {

constexpr std::uint64_t kDisconnectBudgetMs =
    std::uint64_t{kResetPolls} * (kResetPollPauseMs + console::kMemoPauseMs);
// The last attempt gives up without a pause.
constexpr std::uint64_t kReconnectBudgetMs =
    std::uint64_t{kScanAttempts - 1} * (kScanPauseMs + console::kMemoPauseMs);

struct FrontEnd {
    const char* name;
    bool
        console;  // the console's Reset (its memo attached in FormCreate); kivtool calls the operation itself
};
constexpr FrontEnd kFrontEnds[] = {{"kivtool", false}, {"kivconsole", true}};

class WaitBudgetTest : public ::testing::Test {
protected:
    void TearDown() override { log_reset(); }

    struct Outcome {
        bool ok;
        std::uint64_t ms;
    };
    // Runs the Reset command against one module 0x3008 with `keys`, as the front end does.
    Outcome reset(const FrontEnd& front, const std::string& keys) {
        log_reset();
        std::string error;
        auto sim = sim::Simulator::from_json(R"({"devices": [{)" + keys + "}]}", &error);
        EXPECT_TRUE(sim) << error;
        platform::ScopedHidBackend use(sim->backend());
        test::RecorderUi ui;
        console::Form1 form(ui, console::Form1::Options{.start_timer = false});
        ops::Session tool_session;
        if (front.console) form.FormCreate();
        const std::uint64_t t0 = clock.now_ms();
        const bool ok = front.console ? console::reset_command(ui, console::kResetProductId)
                                      : ops::reset_module(tool_session).ok();
        const std::uint64_t ms = clock.now_ms() - t0;
        log_reset();
        return {ok, ms};
    }

    platform::VirtualClock clock;
    platform::ScopedClock use_clock{clock};
};

TEST_F(WaitBudgetTest, BothFrontEndsWaitTheWholeDisconnectAndReconnectBudget) {
    for (const FrontEnd& front : kFrontEnds) {
        SCOPED_TRACE(front.name);
        const Outcome stays = reset(front, R"("faults": {"stay_on_bus_on_reset": true})");
        EXPECT_TRUE(stays.ok);
        EXPECT_GE(stays.ms, kDisconnectBudgetMs);
        const Outcome gone = reset(front, R"("faults": {"never_return_after_reset": true})");
        EXPECT_FALSE(gone.ok);
        EXPECT_GE(gone.ms, kReconnectBudgetMs);
        std::printf("%s: disconnect wait %llu ms, reconnect wait %llu ms (virtual clock)\n", front.name,
                    static_cast<unsigned long long>(stays.ms), static_cast<unsigned long long>(gone.ms));
    }
}

TEST_F(WaitBudgetTest, ModuleBackAfterFortySecondsIsFoundByBothFrontEnds) {
    for (const FrontEnd& front : kFrontEnds) {
        SCOPED_TRACE(front.name);
        const Outcome r = reset(front, R"("reset_off_bus_ms": 40000)");
        EXPECT_TRUE(r.ok);
        EXPECT_GE(r.ms, 40000u);
        EXPECT_LT(r.ms, 40000u + 2 * (kScanPauseMs + console::kMemoPauseMs) + 1000u);
    }
}

}  // namespace
}  // namespace kiv
