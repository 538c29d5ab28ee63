// kivtool: the console's commands on the command line.
// Exit status: 0 success, 1 the command failed, 2 usage error.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bash_completion.hpp"
#include "hid/transport.hpp"
#include "interrupt.hpp"
#include "log_output.hpp"
#include "module_probe.hpp"
#include "ops/session.hpp"
#include "platform/console_output.hpp"
#include "platform/path_text.hpp"
#include "platform/utf8_args.hpp"
#include "sim_session.hpp"
#include "tool_command.hpp"
#include "traffic_session.hpp"

#ifndef KIV_VERSION
#define KIV_VERSION "unknown"
#endif

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Only for a module that cannot be found or opened.
constexpr const char* kModuleHint =
    "Check that the module is attached and powered (cable, hub port). On Linux the\n"
    "udev rule must give you access to it (see \"Access to the module on Linux\" in\n"
    "README.md); `kivtool list` shows what is present.";
constexpr const char* kVerboseHint = "Run again with -v to see every message as it is logged.";
// A command that says nothing of its own about a failure leaves this as its hint.
constexpr const char* kUnsetHint = "";

struct Options {
    std::string sim_scenario;
    bool sim = false;
    std::string sim_state;
    bool verbose = false;
    std::string log_file;
    std::string device;
    bool json = false;
    std::string record;
    std::string replay;
};

// A line as compared for condensing: a retry's own number does not count.
std::string retry_key(const std::string& line) {
    std::string key = line;
    const std::size_t at = key.find("Retry[");
    if (at == std::string::npos) return key;
    const std::size_t digits = at + 6;
    std::size_t end = digits;
    while (end < key.size() && key[end] >= '0' && key[end] <= '9') ++end;
    key.erase(digits, end - digits);
    return key;
}

// Runs of identical lines become one line with their count, and so do runs of
// a repeated pair (a retry's error and its "Retry[n]" line).
std::string condensed(const std::string& transcript) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < transcript.size()) {
        std::size_t end = transcript.find('\n', start);
        if (end == std::string::npos) end = transcript.size();
        std::string line = transcript.substr(start, end - start);
        while (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    std::vector<std::string> keys;
    for (const auto& line : lines) keys.push_back(retry_key(line));
    // How often the block of `width` lines at `at` repeats back to back.
    auto repeats = [&](std::size_t at, std::size_t width) {
        std::size_t count = 1;
        while (at + (count + 1) * width <= keys.size() &&
               std::equal(keys.begin() + at, keys.begin() + at + width, keys.begin() + at + count * width))
            ++count;
        return count;
    };
    std::string out;
    for (std::size_t i = 0; i < lines.size();) {
        std::size_t width = 1;
        std::size_t count = repeats(i, 1);
        if (count == 1 && i + 1 < lines.size() && repeats(i, 2) > 1) {
            width = 2;
            count = repeats(i, 2);
        }
        for (std::size_t k = 0; k < width; ++k) {
            out += lines[i + k];
            if (k + 1 == width && count > 1)
                out += width == 1 ? " [" + std::to_string(count) + " times]"
                                  : " [these two lines " + std::to_string(count) + " times]";
            out += '\n';
        }
        i += width * count;
    }
    return out;
}

void print_failure(const std::string& transcript, const std::string& hint, bool verbose) {
    std::fflush(stdout);
    if (!verbose && !transcript.empty()) {
        std::fputs("What the program logged:\n", stderr);
        std::fputs(condensed(transcript).c_str(), stderr);
    }
    if (!hint.empty()) std::fprintf(stderr, "%s\n", hint.c_str());
}

// The hint after a failure: the command's own, else the cable hint when no
// module can be reached, else how to see more.
std::string failure_hint(const std::string& own, bool verbose) {
    if (!own.empty()) return own;
    if (!kiv::tool::module_reachable())
        return std::string(kModuleHint) + (verbose ? "" : std::string("\n") + kVerboseHint);
    return verbose ? std::string() : kVerboseHint;
}

std::size_t edit_distance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The first word that is neither an option nor an option's value, when it names no command.
bool unknown_command(const CLI::App& app, int argc, char** argv, std::string* word) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") return false;
        if (arg.starts_with("-")) {
            if (arg == "--sim-state" || arg == "--log" || arg == "--device" || arg == "--record" ||
                arg == "--replay")
                ++i;  // their value follows
            continue;
        }
        for (const auto* sub : app.get_subcommands([](const CLI::App*) { return true; }))
            if (sub->get_name() == arg) return false;
        *word = arg;
        return true;
    }
    return false;
}

// "--device=" or "--device ''" (before any "--").
bool empty_device_value(const std::vector<std::string>& words) {
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "--") return false;
        if (words[i] == "--device=" ||
            (words[i] == "--device" && i + 1 < words.size() && words[i + 1].empty()))
            return true;
    }
    return false;
}

std::string nearest_command(const CLI::App& app, const std::string& word) {
    std::string best;
    std::size_t best_distance = std::string::npos;
    for (const auto* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
        const std::size_t d = edit_distance(word, sub->get_name());
        if (d < best_distance) {
            best_distance = d;
            best = sub->get_name();
        }
    }
    return best;
}

std::string parsed_command(const std::vector<kiv::tool::DefinedCommand>& commands) {
    for (const auto& command : commands)
        if (command.subcommand && command.subcommand->parsed()) return command.subcommand->get_name();
    return {};
}

}  // namespace

int main(int system_argc, char** system_argv) {
    kiv::platform::use_utf8_console();
    using namespace kiv;
    // UTF-8 like every text inside the program, file names included.
    platform::Utf8Args args(system_argc, system_argv);
    const int argc = args.argc();
    char** const argv = args.argv();
    CLI::App app{
        "Service commands for the optical touch module, over USB HID or on the\n"
        "built-in simulated module (--sim).",
        "kivtool"};
    app.footer(
        "Exit status: 0 success, 1 the command failed, 2 usage error.\n"
        "Run `kivtool COMMAND --help` for a command's options.");
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("kivtool ") + KIV_VERSION,
                         "Show the program's version and exit");

    Options opt;
    auto* sim = app.add_option("--sim", opt.sim_scenario,
                               "Work on the simulated module instead of the system's HID devices;\n"
                               "SCENARIO is a JSON scenario file (--sim=FILE), by default one\n"
                               "module with product 0x3008 in normal mode")
                    ->expected(0, 1)
                    ->type_name("SCENARIO");
    app.add_option("--sim-state", opt.sim_state,
                   "Load the simulated modules from FILE when it exists and save them back\n"
                   "there when the command has run, also when it was stopped by a signal\n"
                   "(implies --sim)")
        ->type_name("FILE");
    app.add_option("--device", opt.device,
                   "Use the module at PATH or PLACE (as `kivtool list` shows them) instead of\n"
                   "the first known one; it is followed across resets")
        ->type_name("PATH");
    app.add_flag("--json", opt.json,
                 "Print the result as one JSON document on stdout (see docs/kivtool-json.md);\n"
                 "log and progress stay on stderr");
    app.add_flag("-v,--verbose", opt.verbose, "Write every log message to stderr as it is logged");
    app.add_option("--log", opt.log_file, "Write every log message to FILE as well")->type_name("FILE");
    auto* record = app.add_option("--record", opt.record,
                                  "Record the module's traffic into FILE (JSON Lines, see\n"
                                  "docs/record-replay.md), with a module or the simulated one")
                       ->type_name("FILE");
    app.add_option("--replay", opt.replay,
                   "Answer as the module did in the recording FILE, on virtual time; the\n"
                   "command ends at the first call that differs from the recording")
        ->type_name("FILE")
        ->excludes(record)
        ->excludes(sim)
        ->excludes("--sim-state");

    auto commands = tool::define_commands(app);
    tool::add_bash_completion_flag(app, "kivtool");

    // An empty value names nothing; the parser cannot tell "--sim=" from a bare
    // "--sim", nor "--device ''" from no --device at all.
    const std::vector<std::string> words(argv, argv + argc);
    std::string empty = app::empty_sim_option_message(words);
    if (empty.empty() && empty_device_value(words))
        empty =
            "--device needs the path of a module (as `kivtool list` shows it); leave it out to use the first "
            "known module.";
    if (!empty.empty()) {
        std::fprintf(stderr, "kivtool: %s\n", empty.c_str());
        return kExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        std::string word;
        if (e.get_exit_code() != 0 && unknown_command(app, argc, argv, &word)) {
            std::fprintf(stderr,
                         "kivtool: unknown command \"%s\"; the nearest known one is \"%s\".\n"
                         "Run `kivtool --help` for the list of commands.\n",
                         word.c_str(), nearest_command(app, word).c_str());
            return kExitUsage;
        }
        const int rc = app.exit(e);  // prints the help, the version or the error
        return rc == 0 ? 0 : kExitUsage;
    }
    opt.sim = sim->count() > 0 || !opt.sim_state.empty();

    app::LogOutput log_output(opt.verbose);
    std::string log_error;
    if (!opt.log_file.empty() && !log_output.open_file(platform::utf8_path(opt.log_file), &log_error)) {
        std::fprintf(stderr, "kivtool: %s\n", log_error.c_str());
        return kExitUsage;
    }

    std::unique_ptr<app::SimSession> sim_session;
    if (opt.sim) {
        app::SimStartError error;
        sim_session = app::SimSession::start(platform::utf8_path(opt.sim_scenario),
                                             platform::utf8_path(opt.sim_state), &error);
        if (!sim_session) {
            std::fprintf(stderr, "kivtool: %s\n", error.text.c_str());
            // A scenario is part of how the program was called; a state file is its data.
            return error.source == app::SimStartError::Source::scenario ? kExitUsage : kExitFailed;
        }
    }
    std::unique_ptr<app::TrafficSession> traffic;
    if (!opt.record.empty() || !opt.replay.empty()) {
        std::string error;
        traffic = opt.replay.empty()
                      ? app::TrafficSession::record(platform::utf8_path(opt.record), opt.sim, &error)
                      : app::TrafficSession::replay(platform::utf8_path(opt.replay), &error);
        if (!traffic) {
            std::fprintf(stderr, "kivtool: %s\n", error.c_str());
            return kExitUsage;
        }
    }
    // From here on every end of the program passes the save below.
    tool::install_interrupt_handlers();

    // Every command works in this session: its module, log, progress and stop
    // request are in force on this thread until the program ends.
    ops::Session session;
    const ops::Session::Scope in_session(session);
    tool::ToolOutput output(stdout);
    output.set_capture(opt.json);
    tool::ToolContext ctx{session, output, kUnsetHint, opt.verbose};
    ctx.json = opt.json;
    ctx.device = opt.device;

    bool ok = false;
    bool ran = false;
    if (!opt.device.empty()) {
        platform::HidInterface chosen;
        if (!tool::find_module(opt.device, &chosen)) {
            std::fprintf(stderr, "kivtool: no module at \"%s\".\n", opt.device.c_str());
            ctx.hint = std::string(kModuleHint);
        } else {
            session.choose_device(chosen.path);  // --device may name its place
            ctx.device = chosen.path;
            ran = true;
        }
    } else {
        ran = true;
    }
    if (ran)
        for (auto& command : commands)
            if (command.subcommand && command.subcommand->parsed()) ok = command.run(ctx);

    if (!ok)
        print_failure(ctx.print_log_on_failure ? log_output.transcript() : std::string(),
                      failure_hint(ctx.hint, opt.verbose), opt.verbose);
    if (!ctx.left_in.empty()) std::fprintf(stderr, "%s\n", ctx.left_in.c_str());

    if (opt.json) {
        nlohmann::json doc = nlohmann::json::object();
        doc["command"] = parsed_command(commands);
        doc["ok"] = ok;
        doc["outcome"] = output.outcome();
        doc["lines"] = output.captured();
        if (!ctx.left_in.empty()) doc["left_in"] = ctx.left_in;
        if (tool::interrupted()) doc["interrupted"] = true;
        doc.update(ctx.result);
        std::printf("%s\n", doc.dump(2).c_str());
        std::fflush(stdout);
    }

    if (std::string error; traffic && !traffic->finish(&error)) {
        std::fprintf(stderr, "kivtool: %s\n", error.c_str());
        ok = false;
    }
    if (sim_session) {
        std::string error;
        if (!sim_session->save(&error)) {
            // The outcome line above says what the module did; this says what was lost.
            if (ok)
                std::fprintf(
                    stderr,
                    "kivtool: the command succeeded on the module, but its state could not be saved: %s\n",
                    error.c_str());
            else
                std::fprintf(stderr, "kivtool: %s\n", error.c_str());
            return kExitFailed;
        }
    }
    return ok ? 0 : kExitFailed;
}
