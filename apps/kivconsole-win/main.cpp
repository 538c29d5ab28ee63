// kivconsole.exe: the operator console as a native Windows program.
//
// With no arguments it runs unattended: no window, and three seconds after
// start Timer1 presses Reset; the program exits 0 when the reset succeeded and
// keeps running (without a window) otherwise (ended any other way: status 1). --service shows the main window
// with every panel and no automatic reset. Each command runs on a worker
// thread while the window stays alive; a firmware update or a mode switch
// shows its progress in a bar beside the memo, any other command its caption there.
// clang-format off
#include <windows.h>
// windows.h first: the common controls' header uses its types.
#include <commctrl.h>
// clang-format on

#include <memory>
#include <string>
#include <vector>

#include "console/form1.hpp"
#include "console/form_layout.hpp"
#include "console/progress_feed.hpp"
#include "console/text_windows.hpp"
#include "console_options.hpp"
#include "console_run.hpp"
#include "main_window.hpp"
#include "message_pump.hpp"
#include "platform/output_file.hpp"
#include "platform/path_text.hpp"
#include "platform/utf8_args.hpp"
#include "program_output.hpp"
#include "text_window.hpp"
#include "win_controls.hpp"
#include "win_dispatcher.hpp"
#include "win_ui.hpp"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

#ifndef KIV_VERSION
#define KIV_VERSION "unknown"
#endif

void say_error(const std::string& text) { kiv::wingui::show_output("kivconsole: " + text + "\n", true); }

int run(const kiv::app::ConsoleOptions& opt) {
    using namespace kiv;
    int status = 0;
    const std::unique_ptr<app::ConsoleRun> console_run = app::ConsoleRun::start(
        opt, say_error, &status,
        [](const std::string& text) { kiv::wingui::show_note("kivconsole: " + text + "\n"); });
    if (!console_run) return status;

    // The worker's way to this thread; it outlives the controllers, which wait
    // for a command still running when they go.
    wingui::WinDispatcher dispatcher;
    if (std::string error; !dispatcher.create(&error)) {
        say_error(error);
        return kExitFailed;
    }

    // The controllers are created after the windows that call them; the windows
    // reach them through these pointers.
    console::Form1* form1 = nullptr;
    console::Form2* form2 = nullptr;
    console::Form3* form3 = nullptr;
    wingui::WinUi* ui_port = nullptr;
    wingui::MainWindow window1([&](std::string_view button) { form1->click(button); },
                               [&] {
                                   // While a command runs the model decides (and may ask first).
                                   if (form1->FormCloseQuery()) ui_port->close_main_window();
                               });
    // A command's progress comes from the worker: the bar is drawn on this
    // thread, in the order the states came.
    console::ProgressFeed progress_feed([&](const console::ProgressState& state) {
        dispatcher.post([&window1, state] { window1.draw_progress(state); });
    });
    wingui::TextWindow window2({std::string(console::kForm2Caption), ":", console::kForm2ClientSize, true},
                               [&] { form2->Button3Click(); });
    wingui::TextWindow window3({std::string(console::kForm3Caption), "Message", console::kForm3Size, false},
                               [&] { form3->Button3Click(); });
    wingui::WinUi ui(window1, window2, window3, progress_feed);
    ui_port = &ui;

    // The unattended console shows no window, so it makes none: it needs no desktop.
    if (opt.service) {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
        std::string error;
        if (!window1.create(&error) || !window2.create(window1.hwnd(), &error) ||
            !window3.create(nullptr, &error)) {
            say_error(error);
            return kExitFailed;
        }
        ui.attach_windows();
    }

    console::Form1 controller1(ui, console::Form1::Options{.start_timer = !opt.service, .gui = &dispatcher});
    console::Form2 controller2(ui);
    console::Form3 controller3(ui);
    form1 = &controller1;
    form2 = &controller2;
    form3 = &controller3;
    ui.on_timer = [&] { controller1.Timer1Timer(); };

    wingui::guarded([&] {
        controller1.FormCreate();
        controller2.FormCreate();
    });
    if (opt.service) window1.show();
    if (!opt.test_press.empty()) {
        window1.post_task([&] {
            if (!window1.click(opt.test_press)) {
                say_error("--test-press: no enabled button " + opt.test_press);
                PostQuitMessage(kExitUsage);
                return;
            }
            // The command runs on the worker: the window reads back what it showed once it has returned.
            controller1.runner().wait();
            ui.close_main_window();
        });
    }
    int rc = wingui::run_message_loop();
    using ResetResult = console::Form1::ResetResult;
    const bool reset_failed_before = controller1.reset_result() == ResetResult::failed;
    // The loop ended while a command still ran (the Reset's own close just
    // before its command returned, or an unexpected error): it stops at its
    // next safe point, and the program waits for it, still answering its calls.
    if (controller1.runner().busy()) {
        controller1.session().request_stop();
        controller1.runner().wait();
    }

    if (!opt.test_memo.empty()) {
        std::string error;
        // The memo, then each edit's text as "name=text" on a line of its own.
        std::string shown = wingui::window_text(window1.control("Memo1"));
        for (const auto& c : console::form1_controls())
            if (c.kind == console::ControlKind::edit)
                shown += "\r\n" + std::string(c.name) + "=" + wingui::window_text(window1.control(c.name));
        if (!platform::write_output_file(platform::utf8_path(opt.test_memo), shown, &error)) {
            say_error(error);
            if (rc == 0) rc = kExitFailed;
        }
    }

    return console_run->finish({.status = rc,
                                .reset_failed_before = reset_failed_before,
                                .reset_succeeded = controller1.reset_result() == ResetResult::succeeded});
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace kiv;
    wingui::connect_output_streams();
    std::vector<std::string> args = platform::split_command_line(GetCommandLineW());
    if (!args.empty()) args.erase(args.begin());  // the program's name

    const app::ParsedOptions parsed = app::parse_console_options(args, {.test_options = true});
    switch (parsed.action) {
        case app::ParsedOptions::Action::usage_error:
            wingui::show_output("kivconsole: " + app::console_usage_error_text(parsed.error), true);
            return kExitUsage;
        case app::ParsedOptions::Action::help:
            wingui::show_output(app::console_help_text(), false);
            return 0;
        case app::ParsedOptions::Action::version:
            wingui::show_output(std::string("kivconsole ") + KIV_VERSION + "\n", false);
            return 0;
        case app::ParsedOptions::Action::run:
            break;
    }
    try {
        return run(parsed.options);
    } catch (const std::exception& e) {
        say_error(std::string("unexpected error: ") + e.what());
    }
    return kExitFailed;
}
