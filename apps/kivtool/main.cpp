// kivtool: the console's commands on the command line.
// Exit status: 0 success, 1 the command failed, 2 usage error.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>

#include "console/form1.hpp"
#include "log_output.hpp"
#include "platform/console_output.hpp"
#include "sim_session.hpp"
#include "terminal_ui.hpp"
#include "tool_command.hpp"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char* kDefaultHint =
    "Check that the module is attached and powered (cable, hub port). On Linux the\n"
    "udev rule must give you access to it (see \"Access to the module on Linux\" in\n"
    "README.md); `kivtool list` shows what is present. Run again with -v to see every\n"
    "message as it is logged.";

struct Options {
    std::string sim_scenario;
    bool sim = false;
    std::string sim_state;
    bool verbose = false;
    std::string log_file;
};

void print_failure(const std::string& transcript, const std::string& hint, bool verbose) {
    std::fflush(stdout);
    if (!verbose && !transcript.empty()) {
        std::fputs("What the program logged:\n", stderr);
        std::fputs(transcript.c_str(), stderr);
        if (transcript.back() != '\n') std::fputc('\n', stderr);
    }
    if (!hint.empty()) std::fprintf(stderr, "%s\n", hint.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    kiv::platform::use_utf8_console();
    using namespace kiv;
    CLI::App app{"Service commands for the optical touch module, over USB HID or on the\n"
                 "built-in simulated module (--sim).",
                 "kivtool"};
    app.footer("Exit status: 0 success, 1 the command failed, 2 usage error.\n"
               "Run `kivtool COMMAND --help` for a command's options.");
    app.require_subcommand(1);

    Options opt;
    auto* sim = app.add_option("--sim", opt.sim_scenario,
                               "Work on the simulated module instead of the system's HID devices;\n"
                               "SCENARIO is a JSON scenario file (--sim=FILE), by default one\n"
                               "module with product 0x3008 in normal mode")
                    ->expected(0, 1)
                    ->type_name("SCENARIO");
    app.add_option("--sim-state", opt.sim_state,
                   "Load the simulated modules from FILE when it exists and save them back\n"
                   "there when the command has run (implies --sim)")
        ->type_name("FILE");
    app.add_flag("-v,--verbose", opt.verbose, "Write every log message to stderr as it is logged");
    app.add_option("--log", opt.log_file, "Write every log message to FILE as well")->type_name("FILE");

    auto commands = tool::define_commands(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int rc = app.exit(e);  // prints the help or the error
        return rc == 0 ? 0 : kExitUsage;
    }
    opt.sim = sim->count() > 0 || !opt.sim_state.empty();

    app::LogOutput log_output(opt.verbose);
    std::string log_error;
    if (!opt.log_file.empty() && !log_output.open_file(opt.log_file, &log_error)) {
        std::fprintf(stderr, "kivtool: %s\n", log_error.c_str());
        return kExitUsage;
    }

    std::unique_ptr<app::SimSession> sim_session;
    if (opt.sim) {
        app::SimStartError error;
        sim_session = app::SimSession::start(opt.sim_scenario, opt.sim_state, &error);
        if (!sim_session) {
            std::fprintf(stderr, "kivtool: %s\n", error.text.c_str());
            // A scenario is part of how the program was called; a state file is its data.
            return error.source == app::SimStartError::Source::scenario ? kExitUsage : kExitFailed;
        }
    }

    tool::TerminalUi ui(stdout);
    // No FormCreate: the terminal has no memo for the log to pace itself on,
    // and no timer.
    console::Form1 form(ui, console::Form1::Options{.start_timer = false});
    tool::ToolContext ctx{ui, form, kDefaultHint, opt.verbose};

    bool ok = false;
    for (auto& command : commands)
        if (command.subcommand && command.subcommand->parsed()) ok = command.run(ctx);

    if (!ok) print_failure(log_output.transcript(), ctx.hint, opt.verbose);

    if (sim_session) {
        std::string error;
        if (!sim_session->save(&error)) {
            // The outcome line above says what the module did; this says what was lost.
            if (ok)
                std::fprintf(stderr, "kivtool: the command succeeded on the module, but its state could not be saved: %s\n",
                             error.c_str());
            else
                std::fprintf(stderr, "kivtool: %s\n", error.c_str());
            return kExitFailed;
        }
    }
    return ok ? 0 : kExitFailed;
}
