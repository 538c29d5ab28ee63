// The mode buttons of the device panel ("Set Normal", "Set Update", "Get Mode")
// through the console handlers and through kivtool, against the simulator.
#include "console/mode_commands.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/form1.hpp"
#include "console_recorder_ui.hpp"
#include "kivtool_program_run.hpp"
#include "log/log.hpp"
#include "platform/clock.hpp"
#include "platform/hid_backend.hpp"
#include "sim/sim_backend.hpp"
#include "sim/simulator.hpp"

namespace kiv {
namespace {

using console::Window;
using sim::FwMode;
using sim::TraceKind;

// Holds a simulated bus, the console form on top of it and a recorder for what the form writes. A
// test calls start() before it touches form or sim, since both are null until then.
class PanelModeTest : public ::testing::Test {
protected:
    // The log is shared by the whole process, so it is emptied on both sides of a test; otherwise
    // lines from one test would show up in the history checks of another.
    void SetUp() override { log_reset(); }
    void TearDown() override { log_reset(); }

    // One module with the given product and extra scenario keys; `modules` 0 for an empty bus.
    // A second start replaces the first (for tables of cases).
    void start(std::uint16_t product = 0x3008, const std::string& keys = {}, int modules = 1) {
        // Taken down in the reverse order of building: the form uses the backend, and the scoped
        // backend was made from one that sim owns. Resetting use_backend here also ends the old
        // scope before the new one is built, which a plain assignment further down would do the
        // other way round.
        form.reset();
        use_backend.reset();
        sim.reset();
        // The recorder lives as long as the fixture, so lines of the previous case would otherwise
        // still be in outcomes().
        ui.recorder(Window::main).appended.clear();
        char json[256];
        // snprintf cuts the text at 255 characters, which would leave broken JSON. The fixed part
        // with its separator takes 56, so keys may be up to 199 characters long.
        std::snprintf(json, sizeof json, R"({"devices": [{"type": "module", "product": "0x%04x"%s%s}]})",
                      product, keys.empty() ? "" : ", ", keys.c_str());
        std::string error;
        sim = sim::Simulator::from_json(modules ? std::string(json) : R"({"devices": []})", &error);
        ASSERT_TRUE(sim) << error;
        use_backend = std::make_unique<platform::ScopedHidBackend>(sim->backend());
        form = std::make_unique<console::Form1>(ui, console::Form1::Options{false});
        form->FormCreate();
    }
    std::vector<std::string>& outcomes() { return ui.recorder(Window::main).appended; }
    // The cast is to a reference, so a backend of another type would throw std::bad_cast instead
    // of giving a count.
    std::size_t open_handles() { return dynamic_cast<sim::SimBackend&>(sim->backend()).open_handles(); }
    std::size_t events(TraceKind kind) { return sim->trace().of_kind(kind).size(); }

    // Members are destroyed from the last to the first, so the form goes before the backend scope,
    // the simulator and the recorder, and the clock goes last.
    platform::VirtualClock clock;
    platform::ScopedClock use_clock{clock};
    test::RecorderUi ui;
    std::unique_ptr<sim::Simulator> sim;
    std::unique_ptr<platform::ScopedHidBackend> use_backend;
    std::unique_ptr<console::Form1> form;
};

TEST_F(PanelModeTest, SetUpdateThenSetNormalSwitchAndResetTheModule) {
    start();
    ASSERT_TRUE(form->click("Button10"));
    EXPECT_EQ(outcomes(), std::vector<std::string>{"Switch the kiv to Update mode.\r\n"});
    EXPECT_EQ(sim->module(0).mode(), FwMode::update);
    // Goes on from the update mode the first click left, so this is a real switch back and
    // accounts for the second of the two resets counted below.
    ASSERT_TRUE(form->click("Button9"));
    EXPECT_EQ(outcomes().back(), "Switch the kiv to Normal mode.\r\n");
    EXPECT_EQ(sim->module(0).mode(), FwMode::normal);
    EXPECT_EQ(events(TraceKind::reset_requested), 2u);
    EXPECT_EQ(open_handles(), 0u);
}

TEST_F(PanelModeTest, SetNormalOnANormalModuleSucceedsWithoutAReset) {
    start();
    form->Button9Click();
    EXPECT_EQ(outcomes(), std::vector<std::string>{"Switch the kiv to Normal mode.\r\n"});
    // The module already runs the wanted mode, so success is reported without restarting it.
    EXPECT_EQ(events(TraceKind::reset_requested), 0u);
    EXPECT_EQ(open_handles(), 0u);
}

TEST_F(PanelModeTest, OlderModulesTakeTheHeaderResetPath) {
    for (std::uint16_t product : {0x3001, 0x3009}) {
        // The product is printed in decimal in a failure message: 0x3001 shows as 12289 and 0x3009
        // as 12297.
        SCOPED_TRACE(product);
        start(product,
              R"("versions": {"boot": "1.0.0000.1", "normal": "2.1.0925.1", "update": "2.1.0925.1"})");
        form->Button10Click();
        EXPECT_EQ(outcomes(), std::vector<std::string>{"Switch the kiv to Update mode.\r\n"});
        EXPECT_TRUE(sim->trace().sets(10).empty());
        form->Button11Click();
        // The mode of these modules is read from the header, not asked for.
        EXPECT_EQ(outcomes().back(), "Fw in Boot mode.\r\n");
        // Checked after the mode query, so it covers the switch and the query together, where the
        // check above looked at the switch alone.
        EXPECT_TRUE(sim->trace().reports(10).empty());
    }
}

TEST_F(PanelModeTest, FailedSwitchWritesTheFailureLineAndEmptiesTheHistory) {
    // The fault strikes after the reset, so the switch fails late, with the module already gone
    // from the bus; the handle must be closed even then.
    start(0x3008, R"("faults": {"never_return_after_reset": true})");
    form->Button10Click();
    EXPECT_EQ(outcomes(), std::vector<std::string>{"Fail to switch to Update mode.\r\n"});
    EXPECT_EQ(log_history(), "");
    EXPECT_EQ(open_handles(), 0u);
}

TEST_F(PanelModeTest, NoModuleGivesTheNotFoundLines) {
    start(0x3008, {}, 0);
    form->Button9Click();
    form->Button10Click();
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(outcomes(), (std::vector<std::string>{"Fail to switch to Normal mode.\r\n",
                                                    "Fail to switch to Update mode.\r\n"}));
    EXPECT_EQ(log_history(), "");
}

TEST_F(PanelModeTest, GetModeWithoutModuleShowsTheLogSoFar) {
    start(0x3008, {}, 0);
    log_printf("earlier line\r\n");
    form->Button11Click();
    // No outcome line of its own is written here: the whole log goes out in one append, so two log
    // lines still count as one entry.
    ASSERT_EQ(outcomes().size(), 1u);
    EXPECT_EQ(outcomes()[0], "earlier line\r\nDon't find kiv device. @ kiv_chk_dev()\r\n");
    const auto& lines = ui.recorder(Window::main).lines();
    // lines() holds the same text split up, without the line ends, so the reason must match as a
    // whole line.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Don't find kiv device. @ kiv_chk_dev()"), lines.end());
    EXPECT_EQ(log_history(), "");
}

TEST_F(PanelModeTest, GetModeNamesTheFirmwareThatRuns) {
    struct Case {
        const char* mode;
        const char* line;
    };
    // Update firmware is reported as Boot mode, and a mode that is neither normal nor update gets
    // the last line, whose spelling is part of what is checked.
    for (const Case& c : {Case{"normal", "Fw in Normal mode.\r\n"}, Case{"update", "Fw in Boot mode.\r\n"},
                          Case{"flash_builder", "Fw in unknow mode.\r\n"}}) {
        // The raw string ends with an opening quote and the closing one is added after the mode,
        // giving for example "mode": "update".
        start(0x3008, std::string(R"("mode": ")") + c.mode + "\"");
        form->Button11Click();
        EXPECT_EQ(outcomes(), std::vector<std::string>{c.line});
        EXPECT_EQ(open_handles(), 0u);
    }
}

TEST_F(PanelModeTest, GetModeThatCannotAskWritesOnlyTheFailureLine) {
    start(0x3008, R"("faults": {"reject": [{"report": 10}]})");
    log_printf("kept\r\n");
    form->Button11Click();
    EXPECT_EQ(outcomes(), std::vector<std::string>{"Fail to check fw mode.\r\n"});
    // Unlike the case without a module, the log is neither shown nor emptied. Checking just the
    // start leaves room for lines logged by the failed query itself.
    EXPECT_TRUE(log_history().starts_with("kept\r\n"));
}

// kivtool against one state file: the module keeps its mode from run to run.
TEST(KivtoolModeTest, ModeSurvivesBetweenRunsInTheStateFile) {
    KIV_SKIP_WITHOUT_PROGRAM_RUNS();
    test::ScratchDir dir("kivtool-mode");
    struct Step {
        const char* args;
        const char* out;
    };
    // The order matters: each query reads the mode that the run before it left in state.json.
    const Step steps[] = {
        {"mode update", "Switch the kiv to Update mode.\n"},
        {"mode", "Fw in Boot mode.\n"},
        {"mode normal", "Switch the kiv to Normal mode.\n"},
        {"mode", "Fw in Normal mode.\n"},
    };
    for (const Step& s : steps) {
        const auto run =
            test::run_program(dir, "kivtool", std::string("--sim --sim-state state.json ") + s.args);
        EXPECT_EQ(run.status, 0) << s.args << "\n" << run.err;
        EXPECT_EQ(run.out, s.out) << s.args;
    }
}

// A switch that failed after the header was rewritten (the version-string
// record's check fails) must not make the next "mode update" a false success.
TEST(KivtoolModeTest, AFailedSwitchIsNotReportedAsDoneTheNextTime) {
    KIV_SKIP_WITHOUT_PROGRAM_RUNS();
    test::ScratchDir dir("kivtool-mode-failed");
    dir.write("bad.json", R"({"devices": [{"faults": {"fail_checks": ["version_string"]}}]})");
    struct Step {
        const char* args;
        int status;
        const char* out;
    };
    // The query in the middle shows that the module still runs normal firmware after the failed
    // switch. The repeated request must therefore fail again with status 1 and not take the
    // rewritten header as proof of success.
    const Step steps[] = {
        {"mode update", 1, "Fail to switch to Update mode.\n"},
        {"mode", 0, "Fw in Normal mode.\n"},
        {"mode update", 1, "Fail to switch to Update mode.\n"},
    };
    for (const Step& s : steps) {
        // The fault file is passed on every run, so the check fails the second time as well.
        const auto run =
            test::run_program(dir, "kivtool", std::string("--sim=bad.json --sim-state state.json ") + s.args);
        EXPECT_EQ(run.status, s.status) << s.args << "\n" << run.err;
        EXPECT_EQ(run.out, s.out) << s.args;
    }
}

TEST(KivtoolModeTest, UnknownTargetIsAUsageError) {
    KIV_SKIP_WITHOUT_PROGRAM_RUNS();
    test::ScratchDir dir("kivtool-mode-usage");
    const auto run = test::run_program(dir, "kivtool", "--sim mode boot");
    // Boot is a name the query prints, but not a target that can be asked for. Status 2 keeps this
    // apart from a switch that was tried and failed, which gives 1.
    EXPECT_EQ(run.status, 2);
}

}  // namespace
}  // namespace kiv
