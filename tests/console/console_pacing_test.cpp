// The console's pacing on the virtual clock: after every message the log
// writes into the main memo the console pauses 100 ms and then lets the window
// handle its events; outcome lines cost nothing. The waits of the device
// library last as long with that pacing as without it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/form1.hpp"
#include "console/paced_memo.hpp"
#include "console_recorder_ui.hpp"
#include "log/log.hpp"
#include "platform/clock.hpp"
#include "platform/hid_backend.hpp"
#include "sim/simulator.hpp"

namespace kiv {
namespace {

using console::Window;

class ConsolePacingTest : public ::testing::Test {
protected:
    void SetUp() override { log_reset(); }
    void TearDown() override {
        form.reset();
        log_reset();
    }

    void start(const std::string& scenario) {
        form.reset();
        use_backend.reset();
        std::string error;
        sim = sim::Simulator::from_json(scenario, &error);
        ASSERT_TRUE(sim) << error;
        use_backend = std::make_unique<platform::ScopedHidBackend>(sim->backend());
        form = std::make_unique<console::Form1>(ui, console::Form1::Options{.start_timer = false});
        form->FormCreate();
        // When the window got to handle its events, on the clock.
        ui.recorder(Window::main).on_process_events = [this] { pumped_at.push_back(clock.now_ms()); };
    }

    platform::VirtualClock clock;
    platform::ScopedClock use_clock{clock};
    test::RecorderUi ui;
    std::unique_ptr<sim::Simulator> sim;
    std::unique_ptr<platform::ScopedHidBackend> use_backend;
    std::unique_ptr<console::Form1> form;
    std::vector<std::uint64_t> pumped_at;
};

TEST_F(ConsolePacingTest, EachLoggedMessagePausesThenPumpsAndOutcomeLinesCostNothing) {
    start(R"({"devices": []})");
    log_printf("Wait the device reset.");
    log_printf(".");
    log_printf(" done.\r\n");
    EXPECT_EQ(pumped_at, (std::vector<std::uint64_t>{100, 200, 300}));
    EXPECT_EQ(ui.recorder(Window::main).lines().at(0), "Wait the device reset.. done.");

    ui.memo(Window::main).append_line("Touch Stat: Enable\n");
    ui.memo(Window::main).clear();
    EXPECT_EQ(clock.now_ms(), 300u);
    EXPECT_EQ(pumped_at.size(), 3u);
}

// "Get Mode" without a module: one logged line (the search's), then the log
// text as its outcome. 100 ms and one round of the window's events.
TEST_F(ConsolePacingTest, GetModeWithoutAModulePausesOnceForTheSearchsLine) {
    start(R"({"devices": []})");
    ASSERT_TRUE(form->click("Button11"));
    EXPECT_EQ(ui.outcomes(), std::vector<std::string>{"Don't find kiv device. @ kiv_chk_dev()\r\n"});
    EXPECT_EQ(clock.now_ms(), 100u);
    EXPECT_EQ(pumped_at, std::vector<std::uint64_t>{100});
}

// Reset of a module that restarts without leaving the bus: "Wait the device
// reset.", 50 polls of 100 ms each with a dot, " done.\r\n" and the warning.
// Every message costs the console 100 ms: 100 + 50 x (100 + 100) + 100 + 100.
// Without the console's memo the polls still last 200 ms each.
TEST_F(ConsolePacingTest, ResetOfAModuleThatStaysWaitsTheSameWithAndWithoutTheConsole) {
    const char* scenario = R"({"devices": [{"faults": {"stay_on_bus_on_reset": true}}]})";
    start(scenario);
    ASSERT_TRUE(form->click("btn_rst"));
    EXPECT_EQ(ui.outcomes(), std::vector<std::string>{"Touch Stat: Enable\n"});
    EXPECT_EQ(clock.now_ms(), 10300u);
    EXPECT_EQ(pumped_at.size(), 53u);
    EXPECT_EQ(pumped_at.front(), 100u);
    EXPECT_EQ(pumped_at.back(), 10300u);

    // The same reset with no memo attached (as kivtool runs it).
    start(scenario);
    log_detach_memo();
    const std::uint64_t t0 = clock.now_ms();
    ASSERT_TRUE(form->click("btn_rst"));
    EXPECT_EQ(ui.outcomes().back(), "Touch Stat: Enable\n");
    EXPECT_EQ(clock.now_ms() - t0, 10000u);
}

}  // namespace
}  // namespace kiv
