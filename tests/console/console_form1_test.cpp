/*
 * Drives the main window's form with a simulated module behind it, a virtual clock and a recorder
 * in place of real windows, so timers and waits cost no real time. The backend is installed before
 * a form is used, and FormCreate has to run before logged text can reach the main memo. From there
 * a timer tick or a button press runs a command: its log messages go to the memo, its result to
 * ui.outcomes(), and the buttons stay disabled until it ends.
 */
#include "console/form1.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "console/form_layout.hpp"
#include "console/text_windows.hpp"
#include "console_recorder_ui.hpp"
#include "log/log.hpp"
#include "platform/clock.hpp"
#include "platform/hid_backend.hpp"
#include "sim/simulator.hpp"

namespace kiv {
namespace {

using console::Window;

class Form1Test : public ::testing::Test {
protected:
    // Runs after the constructors, so a derived fixture can choose its scenario in its own
    // constructor; a null scenario means the default module. The assertion stops the test before a
    // null simulator is used.
    void SetUp() override {
        log_reset();
        std::string error;
        sim =
            scenario ? sim::Simulator::from_json(scenario, &error) : sim::Simulator::with_default_scenario();
        ASSERT_TRUE(sim) << error;
        use_backend = std::make_unique<platform::ScopedHidBackend>(sim->backend());
    }
    // FormCreate ties the log to a memo of this test, and the reset keeps that from carrying over
    // into the next one.
    void TearDown() override { log_reset(); }

    std::size_t count_outcome(const std::string& line) {
        return static_cast<std::size_t>(std::count(ui.outcomes().begin(), ui.outcomes().end(), line));
    }

    const char* scenario = nullptr;
    platform::VirtualClock clock;
    platform::ScopedClock use_clock{clock};
    test::RecorderUi ui;
    // Declared before `use_backend`, so it is destroyed after it and the installed backend never
    // outlives its simulator. `clock` and `use_clock` follow the same order.
    std::unique_ptr<sim::Simulator> sim;
    std::unique_ptr<platform::ScopedHidBackend> use_backend;
};

class Form1NoModuleTest : public Form1Test {
protected:
    Form1NoModuleTest() { scenario = R"({"devices": []})"; }
};

TEST_F(Form1Test, FormCreateAttachesTheMemoBlanksBothImagesAndStartsTheTimer) {
    // The left image starts out non-zero, so the check for zeros below proves that FormCreate
    // blanked it.
    ui.images["img_cam_l"].assign(console::kCamPixels, 0x7f);
    console::Form1 form(ui);
    form.FormCreate();

    log_printf("Wait the device reset.");
    log_printf(" done.\r\n");
    // The first message has no line end, so both calls land on one memo line.
    EXPECT_EQ(ui.recorder(Window::main).lines().at(0), "Wait the device reset. done.");

    for (const char* image : {"img_cam_l", "img_cam_r"}) {
        ASSERT_EQ(ui.images[image].size(), console::kCamPixels) << image;
        EXPECT_TRUE(std::all_of(ui.images[image].begin(), ui.images[image].end(), [](auto v) {
            return v == 0;
        })) << image;
    }
    EXPECT_TRUE(ui.timer_running);
    EXPECT_EQ(ui.timer_interval_ms, 3000u);
}

TEST_F(Form1Test, ServiceBenchStartsNoTimer) {
    console::Form1 form(ui, {.start_timer = false});
    form.FormCreate();
    EXPECT_FALSE(ui.timer_running);
    EXPECT_EQ(ui.drawn.size(), 2u);
}

TEST_F(Form1Test, TimerTickResetsTheModuleAndEndsTheProgram) {
    console::Form1 form(ui);
    form.FormCreate();
    ui.tick(form);
    EXPECT_FALSE(ui.timer_running);
    EXPECT_EQ(ui.outcomes(), std::vector<std::string>{"Touch Stat: Enable\n"});
    EXPECT_TRUE(ui.main_closed);
}

TEST_F(Form1NoModuleTest, TimerFiresOnceAndTheProgramLingersAfterAFailedReset) {
    console::Form1 form(ui);
    form.FormCreate();
    // The further ticks must not try again: one outcome is expected after three ticks.
    ui.tick(form);
    ui.tick(form);
    ui.tick(form);
    EXPECT_FALSE(ui.timer_running);
    ASSERT_EQ(ui.outcomes().size(), 1u);
    EXPECT_TRUE(ui.outcomes()[0].starts_with("Fail to open the HID device (0x")) << ui.outcomes()[0];
    EXPECT_FALSE(ui.main_closed);
}

TEST_F(Form1Test, ClickWhileACommandRunsIsRefusedAndButtonsComeBack) {
    console::Form1 form(ui);
    form.FormCreate();
    int refused = 0;
    std::vector<bool> enabled_while_running;
    // The log lets the window handle its events after every message; a second
    // press of Reset arriving then must not start a second reset.
    ui.recorder(Window::main).on_process_events = [&] {
        // Noted before the press, so it shows the buttons as the running command left them.
        enabled_while_running.push_back(ui.commands_enabled);
        if (!form.click("btn_rst")) ++refused;
    };
    EXPECT_TRUE(form.click("btn_rst"));
    // The callback refers to locals of this test while `ui` belongs to the fixture and lives
    // longer, so it is removed before they go.
    ui.recorder(Window::main).on_process_events = nullptr;

    EXPECT_EQ(count_outcome("Touch Stat: Enable\n"), 1u);
    // Also proves that the callback ran; with no entries the none_of check below would pass
    // without testing anything.
    EXPECT_GT(refused, 0);
    EXPECT_TRUE(
        std::none_of(enabled_while_running.begin(), enabled_while_running.end(), [](bool e) { return e; }));
    EXPECT_TRUE(ui.commands_enabled);
    EXPECT_FALSE(form.runner().busy());
}

TEST_F(Form1Test, ClearButtonsEmptyTheirOwnMemoEvenDuringACommand) {
    console::Form1 form(ui, {.start_timer = false});
    console::Form2 form2(ui);
    console::Form3 form3(ui);
    form.FormCreate();
    for (auto w : {Window::main, Window::model_config, Window::message}) ui.memo(w).append_line("text\r\n");

    form2.Button3Click();
    EXPECT_EQ(ui.recorder(Window::model_config).text(), "");
    EXPECT_NE(ui.recorder(Window::main).text(), "");
    form3.Button3Click();
    EXPECT_EQ(ui.recorder(Window::message).text(), "");

    bool cleared_inside = false;
    // Each message overwrites the flag, so it holds the result of the last press. Clearing is not
    // a command, which is why it works while the reset is running.
    ui.recorder(Window::main).on_process_events = [&] { cleared_inside = form.click("Button3"); };
    form.click("btn_rst");
    ui.recorder(Window::main).on_process_events = nullptr;
    EXPECT_TRUE(cleared_inside);
    EXPECT_TRUE(form.click("Button3"));
    EXPECT_EQ(ui.recorder(Window::main).text(), "");
}

TEST(Form1Buttons, OnlyButtonsWithAHandlerCanBePressed) {
    test::RecorderUi ui;
    console::Form1 form(ui, {.start_timer = false});
    EXPECT_TRUE(console::Form1::has_handler("btn_rst"));
    EXPECT_TRUE(console::Form1::is_command_button("btn_rst"));
    EXPECT_TRUE(console::Form1::has_handler("Button3"));
    EXPECT_FALSE(console::Form1::is_command_button("Button3"));
    EXPECT_FALSE(form.click("no_such_button"));
    // An unknown name is turned away before the buttons are disabled, so no change is recorded.
    EXPECT_TRUE(ui.enabled_changes.empty());
}

TEST(Form1Buttons, EveryButtonOfTheMainWindowHasItsCommand) {
    // No button of the console is greyed out for want of a handler.
    for (const console::Control& c : console::form1_controls()) {
        if (c.kind == console::ControlKind::button) {
            EXPECT_TRUE(console::Form1::has_handler(std::string(c.name))) << c.name;
        }
    }
}

}  // namespace
}  // namespace kiv
