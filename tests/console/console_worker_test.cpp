// The console's commands on the worker thread, with the test's thread as the
// window's: everything a command does to the windows happens on the window's
// thread and in the same order, a modal question holds the worker until it
// is answered, the pacing on the clock is the one of a command on the
// window's thread, closing the window during a command asks first when the
// command writes, and the module status and choice.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/form1.hpp"
#include "console_queue_dispatcher.hpp"
#include "console_recorder_ui.hpp"
#include "hid/module_catalogue.hpp"
#include "log/log.hpp"
#include "ops/session.hpp"
#include "platform/clock.hpp"
#include "platform/hid_backend.hpp"
#include "platform/stop_request.hpp"
#include "sim/simulator.hpp"

namespace kiv {
namespace {

using console::Window;

class ConsoleWorkerTest : public ::testing::Test {
protected:
    void TearDown() override { form.reset(); }

    void start(const std::string& scenario, bool module_status = false) {
        form.reset();
        use_backend.reset();
        std::string error;
        sim = sim::Simulator::from_json(scenario, &error);
        ASSERT_TRUE(sim) << error;
        use_backend = std::make_unique<platform::ScopedHidBackend>(sim->backend());
        ui = std::make_unique<test::RecorderUi>();
        form = std::make_unique<console::Form1>(
            *ui, session,
            console::Form1::Options{.start_timer = false, .gui = &gui, .module_status = module_status});
        form->FormCreate();
    }
    // Handles the worker's calls until its command has returned.
    void finish() { form->runner().wait(); }

    platform::VirtualClock clock;
    platform::ScopedClock use_clock{clock};
    test::QueueDispatcher gui;
    ops::Session session;
    std::unique_ptr<sim::Simulator> sim;
    std::unique_ptr<platform::ScopedHidBackend> use_backend;
    std::unique_ptr<test::RecorderUi> ui;
    std::unique_ptr<console::Form1> form;
};

constexpr const char* kStaysOnReset = R"({"devices": [{"faults": {"stay_on_bus_on_reset": true}}]})";

// A reset of a module that restarts without leaving the bus: 53 messages, each
// followed by the memo's 100 ms pause, besides the 50 polls' own 100 ms each;
// exactly the time the same reset takes on the window's thread.
TEST_F(ConsoleWorkerTest, ACommandRunsOnTheWorkerWithTheSamePacingAndTouchesTheWindowsOnlyOnTheirThread) {
    start(kStaysOnReset);
    ASSERT_TRUE(form->click("btn_rst"));
    // Started, not finished: the window's thread is free.
    EXPECT_TRUE(form->runner().busy());
    EXPECT_EQ(form->running_command(), "btn_rst");
    EXPECT_FALSE(ui->commands_enabled);
    EXPECT_FALSE(form->click("Button11")) << "one command at a time";
    EXPECT_TRUE(form->click("Button3")) << "the memo's Clear is no command";
    finish();

    EXPECT_EQ(ui->outcomes(), std::vector<std::string>{"Touch Stat: Enable\n"});
    EXPECT_EQ(ui->recorder(Window::main).lines().at(0).substr(0, 25), "Wait the device reset....");
    EXPECT_EQ(clock.now_ms(), 10300u);
    EXPECT_EQ(clock.sleep_count(100), 103u);
    EXPECT_EQ(ui->recorder(Window::main).events_processed, 0) << "the window handles its events itself";
    EXPECT_TRUE(ui->main_closed);
    EXPECT_EQ(ui->enabled_changes, (std::vector<bool>{false, true}));
    EXPECT_FALSE(form->runner().busy());
    EXPECT_EQ(form->running_command(), "");
    EXPECT_EQ(ui->off_thread_calls(), 0);
}

// The firmware update asks for its file: the worker waits for the answer and
// goes on with it, or stops when the dialog was cancelled.
TEST_F(ConsoleWorkerTest, AModalQuestionHoldsTheWorkerUntilTheWindowAnswers) {
    struct Case {
        const char* name;
        bool file_chosen;
        std::vector<std::string> outcomes;
    };
    for (const Case& c : {Case{"cancelled", false, {}},
                          // The chosen file does not exist: the update fails on it.
                          Case{"chosen", true, {"Fail to update kiv firmware.\r\n"}}}) {
        start(R"({"devices": [{}]})");
        if (c.file_chosen) ui->files.push_back(std::filesystem::path("fw.bin"));
        ASSERT_TRUE(form->click("Button8")) << c.name;
        finish();
        EXPECT_EQ(ui->dialogs, std::vector<std::string>{"open_bin_file"}) << c.name;
        EXPECT_EQ(ui->outcomes(), c.outcomes) << c.name;
        EXPECT_EQ(ui->off_thread_calls(), 0) << c.name;
    }
}

TEST_F(ConsoleWorkerTest, AnExceptionOfTheCommandComesOutOnTheWindowsThreadWithTheButtonsBack) {
    start(R"({"devices": []})");
    ASSERT_TRUE(form->runner().run([] { throw std::runtime_error("out of memory"); }));
    EXPECT_THROW(finish(), std::runtime_error);
    EXPECT_FALSE(form->runner().busy());
    EXPECT_TRUE(ui->commands_enabled);
}

// Closing the window while a command runs.
TEST_F(ConsoleWorkerTest, ClosingDuringAWriteAsksAndStopsOnlyWhenConfirmed) {
    struct Case {
        const char* button;
        bool asks;
        console::MessageAnswer answer;
        bool closes;
    };
    const Case cases[] = {
        {"Button10", true, console::MessageAnswer::ok, true},       // a mode switch writes
        {"Button10", true, console::MessageAnswer::cancel, false},  // declined: nothing happens
        {"btn_rst", true, console::MessageAnswer::ok, true},
        {"Button11", false, console::MessageAnswer::ok, true},  // "Get Mode" only reads
    };
    for (const Case& c : cases) {
        session.stop().clear();
        start(kStaysOnReset);
        ui->answer = c.answer;
        EXPECT_TRUE(form->FormCloseQuery()) << "no command: the window closes at once";
        ASSERT_TRUE(form->click(c.button));

        EXPECT_FALSE(form->FormCloseQuery()) << c.button << ": never while the command runs";
        ASSERT_EQ(ui->boxes.size(), c.asks ? 1u : 0u) << c.button;
        if (c.asks) {
            const test::RecorderUi::Box& box = ui->boxes[0];
            EXPECT_EQ(box.buttons, console::MessageButtons::ok_cancel);
            EXPECT_NE(box.text.find("safe point"), std::string::npos) << box.text;
            EXPECT_TRUE(box.text.ends_with("Stop it and close the window?")) << box.text;
        }
        const auto expected_stop = c.closes ? platform::StopLevel::at_safe_point : platform::StopLevel::none;
        EXPECT_EQ(session.stop().level(), expected_stop) << c.button;
        // A second close while it stops neither asks again nor aborts.
        EXPECT_FALSE(form->FormCloseQuery());
        EXPECT_EQ(session.stop().level(), expected_stop) << c.button;
        EXPECT_FALSE(ui->main_closed) << c.button << ": not before the command has returned";

        finish();
        EXPECT_EQ(ui->main_closed, c.closes) << c.button;
        EXPECT_EQ(ui->boxes.size(), c.asks ? (c.closes ? 1u : 2u) : 0u) << c.button;
    }
}

TEST(Form1WritingCommands, TheCommandsThatWriteToTheModuleAreTheUpdatesSwitchesResetAndSets) {
    for (std::string_view b :
         {"Button8", "Button15", "Button9", "Button10", "btn_set_cali_info", "btn_set_model_cfg", "btn_rst"})
        EXPECT_TRUE(console::Form1::is_writing_command(b)) << b;
    for (std::string_view b :
         {"btn_ver_info", "btn_get_header", "Button11", "btn_get_cali_info", "btn_get_model_cfg",
          "btn_get_raw_img", "Button1", "Button2", "Button14", "bin2txt", "Button3"})
        EXPECT_FALSE(console::Form1::is_writing_command(b)) << b;
}

// "vvvv:" with the module vendor's identifier, then `rest`.
std::string entry(const char* rest) {
    char vendor[8];
    std::snprintf(vendor, sizeof vendor, "%04x:", kModuleVendorId);
    return vendor + std::string(rest);
}

// Two modules: 0x3008 listed first, 0x3002 first in the module table, so the
// search finds 0x3002. The status line says so until the operator chooses.
TEST_F(ConsoleWorkerTest, TheStatusLineNamesTheModuleInUseAndTheChoiceGoesToTheSession) {
    start(R"({"devices": [{"product": "0x3008", "versions": {"normal": "3.0.0001.1"}},
                          {"product": "0x3002", "versions": {"normal": "2.0.0002.2"}}]})",
          /*module_status=*/true);
    const std::string lmb = entry("3002 LMB  sim:1"), lme = entry("3008 LME  sim:0");
    const auto modules = form->modules();
    ASSERT_EQ(modules.size(), 2u);
    EXPECT_EQ(console::module_entry_text(modules[0]), lmb);
    EXPECT_EQ(console::module_entry_text(modules[1]), lme);
    EXPECT_EQ(ui->module_status, "Module: " + lmb);

    ASSERT_TRUE(form->click("btn_ver_info"));
    EXPECT_FALSE(form->choose_module("sim:0")) << "not while a command runs";
    finish();
    EXPECT_EQ(ui->texts["edt_normal"], "2.0.0002.2");

    ASSERT_TRUE(form->choose_module("sim:0"));
    EXPECT_EQ(session.chosen_device(), "sim:0");
    EXPECT_EQ(ui->module_status, "Module: " + lme);
    ASSERT_TRUE(form->click("btn_ver_info"));
    finish();
    EXPECT_EQ(ui->texts["edt_normal"], "3.0.0001.1");

    start(R"({"devices": []})", true);
    EXPECT_EQ(ui->module_status, "Module: no module");
    EXPECT_TRUE(form->modules().empty());
}

}  // namespace
}  // namespace kiv
