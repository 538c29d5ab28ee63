/*
 * Runs the module reset against a simulated module, both through the main window's button and by
 * calling the reset command directly, and checks what is left behind: the outcome line, the window
 * open or closed, and no open handle. The fixture builds the simulator from a scenario, installs
 * its backend and then creates the form, and that order matters because the form's commands look
 * for the module through the installed backend. The failure cases reuse the fixture with scenarios
 * that stop the reset at different points.
 */
#include "console/reset_command.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "console/form1.hpp"
#include "console_recorder_ui.hpp"
#include "hid/transport.hpp"
#include "log/log.hpp"
#include "platform/clock.hpp"
#include "platform/hid_backend.hpp"
#include "sim/sim_backend.hpp"
#include "sim/simulator.hpp"

namespace kiv {
namespace {

using console::Window;

class ResetCommandTest : public ::testing::Test {
protected:
    // The log's state is not part of the fixture, so it is reset on both sides of a test to keep
    // one test's lines out of the next.
    void SetUp() override { log_reset(); }
    void TearDown() override { log_reset(); }

    // Starts the simulator on a scenario (empty: the default one) and the main window.
    void start(const std::string& scenario_json = {}) {
        std::string error;
        sim = scenario_json.empty() ? sim::Simulator::with_default_scenario()
                                    : sim::Simulator::from_json(scenario_json, &error);
        // Only from_json fills error. The ASSERT leaves start() alone, not the test that called
        // it.
        ASSERT_TRUE(sim) << error;
        use_backend = std::make_unique<platform::ScopedHidBackend>(sim->backend());
        form = std::make_unique<console::Form1>(ui);
        form->FormCreate();
    }
    // The cast is to a reference, so a backend of another type throws std::bad_cast instead of
    // giving a null pointer.
    std::size_t open_handles() { return dynamic_cast<sim::SimBackend&>(sim->backend()).open_handles(); }
    std::string main_text() { return ui.recorder(Window::main).text(); }

    // Members are destroyed from the last to the first: the form goes before the ui it refers to,
    // and the scoped backend and clock go before the simulator and clock they were given.
    platform::VirtualClock clock;
    platform::ScopedClock use_clock{clock};
    test::RecorderUi ui;
    std::unique_ptr<sim::Simulator> sim;
    std::unique_ptr<platform::ScopedHidBackend> use_backend;
    std::unique_ptr<console::Form1> form;
};

std::string open_failure_line(std::uint16_t product) {
    char line[64];
    std::snprintf(line, sizeof line, "Fail to open the HID device (0x%04x:0x%04x)\n", kModuleVendorId,
                  product);
    return line;
}

TEST_F(ResetCommandTest, SuccessWritesTouchStatClosesTheHandleAndTheWindow) {
    start();
    form->btn_rstClick();
    ASSERT_EQ(ui.outcomes(), std::vector<std::string>{"Touch Stat: Enable\n"});
    EXPECT_TRUE(ui.main_closed);
    EXPECT_EQ(open_handles(), 0u);
    // The wait is logged into the memo on the line before the outcome.
    const auto& lines = ui.recorder(Window::main).lines();
    // The outcome ends in a newline, so the last line is empty: the outcome is at size - 2 and the
    // wait at size - 3.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(lines[lines.size() - 3].starts_with("Wait the device reset.")) << main_text();
    EXPECT_TRUE(lines[lines.size() - 3].ends_with(" done.")) << main_text();
    EXPECT_EQ(lines[lines.size() - 2], "Touch Stat: Enable");
}

TEST_F(ResetCommandTest, OtherProductCanBeResetFromTheToolButNotFromTheButton) {
    start(R"({"devices": [{"product": "0x3001"}]})");
    // The button asks for product 0x3008, which this scenario lacks. The direct call below names
    // 0x3001 and finds it.
    form->btn_rstClick();
    EXPECT_EQ(ui.outcomes(), std::vector<std::string>{open_failure_line(0x3008)});
    EXPECT_FALSE(ui.main_closed);
    EXPECT_TRUE(console::reset_command(ui, 0x3001));
    EXPECT_EQ(ui.outcomes().back(), "Touch Stat: Enable\n");
    EXPECT_EQ(open_handles(), 0u);
}

struct FailureCase {
    const char* name;
    const char* scenario;
    std::string outcome;
    const char* logged;  // a line the lower layers left in the memo before the outcome
};

class ResetFailureTest : public ResetCommandTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ResetFailureTest, WritesTheFailureLineKeepsTheWindowAndClosesTheHandle) {
    const FailureCase& c = GetParam();
    start(c.scenario);
    form->btn_rstClick();
    EXPECT_EQ(ui.outcomes(), std::vector<std::string>{c.outcome});
    EXPECT_FALSE(ui.main_closed);
    EXPECT_EQ(open_handles(), 0u);
    // A case with an empty logged text is judged by its outcome line, window and handles alone.
    if (*c.logged) {
        EXPECT_NE(main_text().find(c.logged), std::string::npos) << main_text();
    }
}

// The case's name becomes part of the test's name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResetFailureTest,
    ::testing::Values(FailureCase{"NoModule", R"({"devices": []})", open_failure_line(0x3008), ""},
                      FailureCase{"ResetRequestRejected",
                                  R"({"devices": [{"faults": {"reject": [{"report": 10}, {"report": 3}]}}]})",
                                  "Fail to reset dev.\n", "Fail to get the firmware header."},
                      FailureCase{"NeverComesBack",
                                  R"({"devices": [{"faults": {"never_return_after_reset": true}}]})",
                                  "Fail to reset dev.\n", " Failed."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kiv
