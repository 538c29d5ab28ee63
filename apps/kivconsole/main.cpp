// kivconsole: the operator console.
//
// With no arguments it runs unattended: no window, and three seconds after
// start Timer1 presses Reset; the program exits 0 when the reset succeeded and
// keeps running (without a window) otherwise. --service shows the main window
// with every panel and no automatic reset.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "console/form1.hpp"
#include "console/text_windows.hpp"
#include "form1_window.hpp"
#include "form2_window.hpp"
#include "form3_window.hpp"
#include "log_output.hpp"
#include "qt_ui.hpp"
#include "sim_session.hpp"
#include "stop_signals.hpp"

namespace {

constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "Usage: kivconsole [--service] [--sim[=SCENARIO]] [--sim-state FILE] [-v] [--log FILE]\n"
    "\n"
    "  (no option)        unattended: no window; 3 s after start the module 0x3008 is\n"
    "                     reset; exits 0 when it came back, keeps running otherwise\n"
    "  --service          show the main window with every command, no automatic reset\n"
    "  --sim[=SCENARIO]   work on the simulated module (JSON scenario file; default:\n"
    "                     one module 0x3008)\n"
    "  --sim-state FILE   load the simulated modules from FILE when it exists and save\n"
    "                     them back when the program ends (implies --sim)\n"
    "  -v, --verbose      write every log message to stderr as it is logged (the\n"
    "                     memo keeps only what its lines end up holding)\n"
    "  --log FILE         write every log message to FILE as well\n"
    "  -h, --help         this text\n";

struct Options {
    bool service = false;
    bool sim = false;
    std::string sim_scenario;
    std::string sim_state;
    bool verbose = false;
    std::string log_file;
};

// False (and a message on stderr) on a usage error.
bool parse(const QStringList& args, Options& opt, bool& help) {
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--service") {
            opt.service = true;
        } else if (a == "--sim") {
            opt.sim = true;
        } else if (a.startsWith("--sim=")) {
            opt.sim = true;
            opt.sim_scenario = a.mid(6).toStdString();
        } else if (a == "--sim-state" && i + 1 < args.size()) {
            opt.sim_state = args[++i].toStdString();
        } else if (a.startsWith("--sim-state=")) {
            opt.sim_state = a.mid(12).toStdString();
        } else if (a == "-v" || a == "--verbose") {
            opt.verbose = true;
        } else if (a == "--log" && i + 1 < args.size()) {
            opt.log_file = args[++i].toStdString();
        } else if (a.startsWith("--log=")) {
            opt.log_file = a.mid(6).toStdString();
        } else if (a == "-h" || a == "--help") {
            help = true;
        } else {
            std::fprintf(stderr, "kivconsole: unexpected argument %s\n%s", a.toLocal8Bit().constData(), kUsage);
            return false;
        }
    }
    if (!opt.sim_state.empty()) opt.sim = true;
    return true;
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

    Options opt;
    bool help = false;
    if (!parse(app.arguments(), opt, help)) return kExitUsage;
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    app::LogOutput log_output(opt.verbose);
    std::string log_error;
    if (!opt.log_file.empty() && !log_output.open_file(opt.log_file, &log_error)) {
        std::fprintf(stderr, "kivconsole: %s\n", log_error.c_str());
        return kExitUsage;
    }

    std::unique_ptr<app::SimSession> sim;
    if (opt.sim) {
        std::string error;
        sim = app::SimSession::start(opt.sim_scenario, opt.sim_state, &error);
        if (!sim) {
            std::fprintf(stderr, "kivconsole: %s\n", error.c_str());
            return kExitUsage;
        }
    }

    // The controllers are created after the windows that call them; the windows
    // reach them through these pointers.
    console::Form1* form1 = nullptr;
    console::Form2* form2 = nullptr;
    console::Form3* form3 = nullptr;
    gui::Form1Window window1(opt.service, [&](std::string_view button) { form1->click(button); });
    gui::Form2Window window2([&] { form2->Button3Click(); }, &window1);
    gui::Form3Window window3([&] { form3->Button3Click(); });
    window1.on_close = [] { QCoreApplication::quit(); };
    gui::QtUi ui(window1, window2, window3);

    console::Form1 controller1(ui, console::Form1::Options{.start_timer = !opt.service});
    console::Form2 controller2(ui);
    console::Form3 controller3(ui);
    form1 = &controller1;
    form2 = &controller2;
    form3 = &controller3;
    QObject::connect(&ui.timer1(), &QTimer::timeout, &window1, [&] { controller1.Timer1Timer(); });

    controller1.FormCreate();
    controller2.FormCreate();
    if (opt.service) window1.show();

    const int rc = app.exec();

    if (sim) {
        std::string error;
        if (!sim->save(&error)) {
            std::fprintf(stderr, "kivconsole: %s\n", error.c_str());
            return rc == 0 ? 1 : rc;
        }
    }
    return rc;
}
