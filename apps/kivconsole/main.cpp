// kivconsole: the operator console.
//
// With no arguments it runs unattended: no window, and three seconds after
// start Timer1 presses Reset; the program exits 0 when the reset succeeded and
// keeps running (without a window) otherwise. --service shows the main window
// with every panel and no automatic reset. Each command runs on a worker
// thread while the window stays alive; a firmware update or a mode switch
// shows its progress in a bar beside the memo, any other command a busy bar.
#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "console_windows.hpp"
#include "log_output.hpp"
#include "ops/session.hpp"
#include "platform/path_text.hpp"
#include "sim_session.hpp"
#include "stop_signals.hpp"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

#ifndef KIV_VERSION
#define KIV_VERSION "unknown"
#endif

constexpr const char* kDescription =
    "The operator console of the optical touch module.\n"
    "\n"
    "Without options it runs unattended: no window; 3 s after start the module\n"
    "0x3008 is reset; it exits 0 when the module came back and keeps running\n"
    "otherwise. --service shows the main window with every command.";

struct Options {
    bool service = false;
    bool sim = false;
    std::string sim_scenario;
    std::string sim_state;
    bool verbose = false;
    std::string log_file;
};

// `--sim` takes its scenario as `--sim FILE` or `--sim=FILE`, or none at all:
// a bare `--sim` (the last word, or one followed by an option) becomes `--sim=`.
QStringList with_sim_value(const QStringList& args) {
    QStringList out;
    for (qsizetype i = 0; i < args.size(); ++i) {
        out << args[i];
        if (i > 0 && args[i] == "--sim" && (i + 1 == args.size() || args[i + 1].startsWith("-")))
            out.back() = "--sim=";
    }
    return out;
}

enum class ParseResult { run, help, version, usage_error };

ParseResult parse(const QStringList& args, Options& opt, QCommandLineParser& parser) {
    parser.setApplicationDescription(kDescription);
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption service("service",
                                     "Show the main window with every command, no automatic reset.");
    const QCommandLineOption sim("sim",
                                 "Work on the simulated module; SCENARIO is a JSON scenario file\n"
                                 "(--sim FILE or --sim=FILE; without one: one module 0x3008).",
                                 "SCENARIO");
    const QCommandLineOption sim_state("sim-state",
                                       "Load the simulated modules from FILE when it exists and save them\n"
                                       "back when the program ends (implies --sim).",
                                       "FILE");
    const QCommandLineOption verbose(QStringList{"v", "verbose"},
                                     "Write every log message to stderr as it is logged (the memo keeps\n"
                                     "only what its lines end up holding).");
    const QCommandLineOption log("log", "Write every log message to FILE as well.", "FILE");
    // Qt's own version option would take -v, which is --verbose here as in kivtool.
    const QCommandLineOption version("version", "Show the program's version and exit.");
    parser.addOptions({service, sim, sim_state, verbose, log, version});
    const QCommandLineOption help = parser.addHelpOption();
    // Checked before with_sim_value makes a bare --sim look like "--sim=".
    std::vector<std::string> words;
    for (const QString& arg : args)  // single-dash words are long options here
        words.push_back((arg.startsWith("-sim") ? "-" + arg : arg).toStdString());
    if (const std::string empty = kiv::app::empty_sim_option_message(words); !empty.empty()) {
        std::fprintf(stderr, "kivconsole: %s\n", empty.c_str());
        return ParseResult::usage_error;
    }
    if (!parser.parse(with_sim_value(args))) {
        std::fprintf(stderr, "kivconsole: %s\nRun `kivconsole --help` for the options.\n",
                     parser.errorText().toLocal8Bit().constData());
        return ParseResult::usage_error;
    }
    if (parser.isSet(help)) return ParseResult::help;
    if (parser.isSet(version)) return ParseResult::version;
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "kivconsole: unexpected argument %s\nRun `kivconsole --help` for the options.\n",
                     parser.positionalArguments().first().toLocal8Bit().constData());
        return ParseResult::usage_error;
    }
    opt.service = parser.isSet(service);
    opt.sim = parser.isSet(sim);
    if (opt.sim) opt.sim_scenario = parser.value(sim).toStdString();
    opt.sim_state = parser.value(sim_state).toStdString();
    opt.verbose = parser.isSet(verbose);
    opt.log_file = parser.value(log).toStdString();
    if (!opt.sim_state.empty()) opt.sim = true;
    return ParseResult::run;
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
    gui::quit_on_stop_signals();

    app.setApplicationVersion(KIV_VERSION);
    Options opt;
    QCommandLineParser parser;
    switch (parse(app.arguments(), opt, parser)) {
        case ParseResult::usage_error:
            return kExitUsage;
        case ParseResult::help:
            std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
            return 0;
        case ParseResult::version:
            std::printf("kivconsole %s\n", KIV_VERSION);
            return 0;
        case ParseResult::run:
            break;
    }

    app::LogOutput log_output(opt.verbose);
    std::string log_error;
    if (!opt.log_file.empty() && !log_output.open_file(platform::utf8_path(opt.log_file), &log_error)) {
        std::fprintf(stderr, "kivconsole: %s\n", log_error.c_str());
        return kExitUsage;
    }

    std::unique_ptr<app::SimSession> sim;
    if (opt.sim) {
        app::SimStartError error;
        sim = app::SimSession::start(platform::utf8_path(opt.sim_scenario),
                                     platform::utf8_path(opt.sim_state), &error);
        if (!sim) {
            std::fprintf(stderr, "kivconsole: %s\n", error.text.c_str());
            return error.source == app::SimStartError::Source::scenario ? kExitUsage : kExitFailed;
        }
    }

    gui::ConsoleWindows console(opt.service);
    console.start();

    const int rc = app.exec();
    // The loop ended while a command still ran (a stop signal, or the Reset's
    // own close just before its command returned): it stops at its next safe
    // point, and the program waits for it, still answering its calls.
    if (console.form1().runner().busy()) {
        ops::Session::process_wide().request_stop();
        console.form1().runner().wait();
    }

    if (sim) {
        std::string error;
        if (!sim->save(&error)) {
            // Unattended, status 0 means the Reset succeeded; say so, and what was lost.
            if (rc == 0 && !opt.service)
                std::fprintf(
                    stderr,
                    "kivconsole: the Reset succeeded on the module, but its state could not be saved: %s\n",
                    error.c_str());
            else
                std::fprintf(stderr, "kivconsole: the module's state could not be saved: %s\n",
                             error.c_str());
            return rc == 0 ? kExitFailed : rc;
        }
    }
    return rc;
}
