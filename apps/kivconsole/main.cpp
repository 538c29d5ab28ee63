// kivconsole: the operator console.
//
// With no arguments it runs unattended: no window, and three seconds after
// start Timer1 presses Reset; the program exits 0 when the reset succeeded and
// keeps running (without a window) otherwise, until it is stopped from
// outside (then status 1; 130 or 143 when a signal ends it before the Reset
// had an outcome). --service shows the main window
// with every panel and no automatic reset. Each command runs on a worker
// thread while the window stays alive; a firmware update or a mode switch
// shows its progress in a bar beside the memo, any other command a busy bar.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "console_options.hpp"
#include "console_run.hpp"
#include "console_windows.hpp"
#include "ops/session.hpp"
#include "stop_signals.hpp"

namespace {

constexpr int kExitUsage = 2;

#ifndef KIV_VERSION
#define KIV_VERSION "unknown"
#endif

// The arguments as the shared parser takes them: without the program's name
// (and without the toolkit's own options, which QApplication has taken).
std::vector<std::string> option_words(const QStringList& arguments) {
    std::vector<std::string> words;
    for (qsizetype i = 1; i < arguments.size(); ++i) words.push_back(arguments[i].toStdString());
    return words;
}

// An exception that escapes a handler is reported, and the program ends.
class ConsoleApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            report(e.what());
        } catch (...) {
            report("");
        }
        return false;
    }

private:
    static void report(const char* what) {
        std::fprintf(stderr, "kivconsole: unexpected error: %s\n", what);
        if (QGuiApplication::platformName() != "offscreen")
            QMessageBox::critical(nullptr, QCoreApplication::applicationName(), QString::fromLocal8Bit(what));
        QCoreApplication::exit(1);
    }
};

}  // namespace

int main(int argc, char** argv) {
    using namespace kiv;
#ifdef Q_OS_LINUX
    // No display (a service shell, CI): the unattended reset needs none.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
    ConsoleApplication app(argc, argv);
    app.setApplicationName("kivconsole");
    app.setQuitOnLastWindowClosed(false);  // only the main window's closing ends the program

    app.setApplicationVersion(KIV_VERSION);
    const app::ParsedOptions parsed = app::parse_console_options(option_words(app.arguments()));
    switch (parsed.action) {
        case app::ParsedOptions::Action::usage_error:
            std::fprintf(stderr, "kivconsole: %s", app::console_usage_error_text(parsed.error).c_str());
            return kExitUsage;
        case app::ParsedOptions::Action::help:
            std::fputs(app::console_help_text().c_str(), stdout);
            return 0;
        case app::ParsedOptions::Action::version:
            std::printf("kivconsole %s\n", KIV_VERSION);
            return 0;
        case app::ParsedOptions::Action::run:
            break;
    }
    const app::ConsoleOptions& opt = parsed.options;

    int status = 0;
    const std::unique_ptr<app::ConsoleRun> run = app::ConsoleRun::start(
        opt, [](const std::string& text) { std::fprintf(stderr, "kivconsole: %s\n", text.c_str()); },
        &status);
    if (!run) return status;
    // Only now: until the state file is locked and loaded (a wait of up to
    // 30 s for another program) a stop signal ends the program as the system
    // ends it, with nothing to save.
    gui::quit_on_stop_signals();

    gui::ConsoleWindows console(opt.service);
    console.start();

    app::LoopEnd end{.status = app.exec(), .stop_signal = gui::stop_signal()};
    using ResetResult = console::Form1::ResetResult;
    end.reset_failed_before = console.form1().reset_result() == ResetResult::failed;
    // The loop ended while a command still ran (a stop signal, or the Reset's
    // own close just before its command returned): it stops at its next safe
    // point, and the program waits for it, still answering its calls.
    if (console.form1().runner().busy()) {
        ops::Session::process_wide().request_stop();
        console.form1().runner().wait();
    }
    end.reset_succeeded = console.form1().reset_result() == ResetResult::succeeded;
    return run->finish(end);
}
