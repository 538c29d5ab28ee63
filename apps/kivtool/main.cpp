// kivtool: the console's commands on the command line.
// Exit status: 0 success, 1 the command failed, 2 usage error, 128 + N when
// signal N stopped the command.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <csignal>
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
#include "json_stdout.hpp"
#include "sim_session.hpp"
#include "tool_command.hpp"
#include "traffic_session.hpp"

#ifndef KIV_VERSION
#define KIV_VERSION "unknown"
#endif

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitSignalBase = 128;
// The version of the --json document's layout (docs/kivtool-json.md).
constexpr int kJsonSchema = 2;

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

// After a failure: the reason in one line (unless the command said it), then
// the hint. The log is shown as it is written with -v, and not repeated.
void print_failure(const std::string& reason, const std::string& hint) {
    std::fflush(stdout);
    if (!reason.empty()) std::fprintf(stderr, "kivtool: %s\n", reason.c_str());
    if (!hint.empty()) std::fprintf(stderr, "%s\n", hint.c_str());
}

// Whether the device is held by another open: EBUSY (the system's on POSIX
// systems, and the simulated module's everywhere), or a sharing violation on Windows.
bool held_elsewhere(const kiv::platform::HidError& error) {
#ifdef _WIN32
    if (error.code == 32) return true;  // ERROR_SHARING_VIOLATION
#endif
    return error.code == EBUSY;
}

// The hint for a module that is attached but could not be opened.
std::string in_use_hint(const kiv::platform::HidError& error, const std::string& module_options) {
    const std::string list = "`kivtool " + module_options + "list` marks the modules that cannot be opened.";
    if (held_elsewhere(error))
        return "The module is in use: another program has it open (the service console, or another\n"
               "kivtool). Close that program or wait until it is done, then run the command again;\n" +
               list;
    return "The module is attached, but it could not be opened: another program may have it open, or\n"
           "you have no access to it (on Linux the udev rule, see \"Access to the module on Linux\" in\n"
           "README.md). " +
           list;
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

// The whole subcommand path that was parsed ("cali get").
std::string parsed_command(const std::vector<kiv::tool::DefinedCommand>& commands) {
    for (const auto& command : commands) {
        if (!command.subcommand || !command.subcommand->parsed()) continue;
        std::string path = command.subcommand->get_name();
        for (const CLI::App* at = command.subcommand; at;) {
            const CLI::App* next = nullptr;
            for (const CLI::App* sub : at->get_subcommands())
                if (sub->parsed()) next = sub;
            if (next) path += " " + next->get_name();
            at = next;
        }
        return path;
    }
    return {};
}

// A word as a POSIX shell takes it back unchanged.
std::string shell_word(const std::string& word) {
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_./:@%+=-,").find(c) != std::string_view::npos;
    });
    if (plain) return word;
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// "kivtool help [COMMAND...]" is "kivtool [COMMAND...] --help": the words to parse instead.
std::vector<std::string> help_words(const std::vector<std::string>& words) {
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--") return {};
        if (word.starts_with("-")) {
            if (word == "--sim-state" || word == "--log" || word == "--device" || word == "--record" ||
                word == "--replay")
                ++i;
            continue;
        }
        if (word != "help") return {};
        std::vector<std::string> rewritten(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(i));
        rewritten.insert(rewritten.end(), words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
        rewritten.push_back("--help");
        return rewritten;
    }
    return {};
}

// The deepest parsed command group that needs a subcommand and got none.
const CLI::App* group_without_subcommand(const CLI::App& app) {
    const CLI::App* found = nullptr;
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
        if (!sub->parsed()) continue;
        if (const CLI::App* deeper = group_without_subcommand(*sub)) return deeper;
        if (sub->get_require_subcommand_min() > 0 && sub->get_subcommands().empty()) found = sub;
    }
    return found;
}

// "kivtool cali": what its subcommands are.
std::string group_usage(const CLI::App& group) {
    std::string text = "kivtool: `kivtool " + group.get_name() + "` needs a subcommand:\n";
    for (const CLI::App* sub : group.get_subcommands([](const CLI::App*) { return true; })) {
        std::string name = sub->get_name();
        name.resize(std::max<std::size_t>(name.size(), 10), ' ');
        text += "  " + name + "  " + sub->get_description() + "\n";
    }
    return text + "Run `kivtool " + group.get_name() + " SUBCOMMAND --help` for one's options.\n";
}

// What --device named, said when it names no module the commands can use; empty when it does.
std::string device_refusal(const kiv::tool::DeviceLookup& lookup, const std::string& device) {
    using Found = kiv::tool::DeviceLookup::Found;
    switch (lookup.found) {
        case Found::module:
            return {};
        case Found::nothing:
            return "no module at \"" + device + "\": no HID interface has that path, place or identifier.";
        case Found::unlistable:
            return "no module at \"" + device + "\": the system's HID interfaces cannot be listed.";
        case Found::not_module:
            return "\"" + device + "\" is " + lookup.chosen.path + " (" + kiv::tool::id_text(lookup.chosen) +
                   "), which is not a module: its identifier is none of the module's.";
        case Found::several: {
            std::string text = "\"" + device + "\" fits " + std::to_string(lookup.matches.size()) +
                               " modules; name one by its path or place:";
            for (const auto& itf : lookup.matches) {
                text += "\n  " + kiv::tool::id_text(itf) + "  " + itf.path;
                if (!itf.place.empty()) text += "  at " + itf.place;
            }
            return text;
        }
    }
    return {};
}

nlohmann::json versions_json(const kiv::ops::Versions& v) {
    return {{"boot", v.boot}, {"normal", v.normal}, {"update", v.update}};
}

// The --json document: the fields every command has, then the command's own.
nlohmann::json json_document(const std::vector<kiv::tool::DefinedCommand>& commands,
                             const kiv::tool::ToolContext& ctx, const kiv::tool::ToolOutput& output, bool ok,
                             const std::string& hint) {
    using nlohmann::json;
    json doc = json::object();
    doc["schema"] = kJsonSchema;
    doc["command"] = parsed_command(commands);
    doc["ok"] = ok;
    doc["outcome"] = output.outcome();
    doc["lines"] = output.captured();
    // The module worked on: the one --device chose (followed across resets), else the one the command found.
    if (ctx.session.device_choice().chosen())
        doc["device"] = ctx.session.device_choice().path();
    else if (!ctx.device.empty())
        doc["device"] = ctx.device;
    else if (!ctx.module_path.empty())
        doc["device"] = ctx.module_path;
    else
        doc["device"] = nullptr;
    if (!ok) {
        // A command that failed without a reason of its own still says that it failed.
        const std::string code = ctx.error_code.empty() ? std::string("failed") : ctx.error_code;
        std::string message = ctx.error_message;
        if (message.empty()) message = output.outcome();
        doc["error"] = {{"code", code}, {"message", message}};
        doc["hint"] = hint;
    }
    if (ctx.versions_before || ctx.versions_after)
        doc["versions"] = {
            {"before", ctx.versions_before ? versions_json(*ctx.versions_before) : json(nullptr)},
            {"after", ctx.versions_after ? versions_json(*ctx.versions_after) : json(nullptr)}};
    if (!ctx.files.empty()) doc["files"] = ctx.files;
    if (!ctx.left_in.empty()) {
        doc["left_in"] = {
            {"mode",
             ctx.left_in_mode ? json(std::string(kiv::ops::mode_name(*ctx.left_in_mode))) : json(nullptr)},
            {"next", ctx.next_command.empty() ? json(nullptr) : json(ctx.next_command)},
            {"text", ctx.left_in}};
    }
    if (kiv::tool::interrupted()) doc["interrupted"] = true;
    doc.update(ctx.result);
    return doc;
}

}  // namespace

int main(int system_argc, char** system_argv) {
    kiv::platform::use_utf8_console();
    using namespace kiv;
    // UTF-8 like every text inside the program, file names included.
    platform::Utf8Args args(system_argc, system_argv);
    int argc = args.argc();
    char** argv = args.argv();
    CLI::App app{
        "Service commands for the optical touch module, over USB HID or on the\n"
        "built-in simulated module (--sim).",
        "kivtool"};
    app.footer(
        "Global options may stand anywhere on the line (`kivtool list --json`).\n"
        "Exit status: 0 success, 1 the command failed, 2 usage error; 128 + N when\n"
        "signal N stopped the command (130 after Ctrl+C, 143 after SIGTERM).\n"
        "Run `kivtool help COMMAND` or `kivtool COMMAND --help` for a command's options.");
    app.require_subcommand(1);
    // The subcommands pass the options they do not know to this one: global
    // options may follow the subcommand.
    app.fallthrough();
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
                   "Use the module at PATH or PLACE (as `kivtool list` shows them), or the one\n"
                   "module with identifier VID:PID (hexadecimal, as lsusb -d; either side may be\n"
                   "left empty), instead of the first known one; it is followed across resets")
        ->type_name("DEVICE");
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
    app.add_subcommand("help", "Show kivtool's help, or COMMAND's (`kivtool help cali get`)")->allow_extras();
    tool::add_bash_completion_flag(app, "kivtool");

    // An empty value names nothing; the parser cannot tell "--sim=" from a bare
    // "--sim", nor "--device ''" from no --device at all.
    std::vector<std::string> words(argv, argv + argc);
    // "help COMMAND" asks for COMMAND's --help.
    std::vector<char*> help_argv;
    if (std::vector<std::string> rewritten = help_words(words); !rewritten.empty()) {
        words = std::move(rewritten);
        for (auto& word : words) help_argv.push_back(word.data());
        argc = static_cast<int>(help_argv.size());
        argv = help_argv.data();
    }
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
        if (const CLI::App* group = group_without_subcommand(app); group && e.get_exit_code() != 0) {
            std::fputs(group_usage(*group).c_str(), stderr);
            return kExitUsage;
        }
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
    // From here on stdout carries the JSON document only.
    std::optional<tool::JsonStdout> json_stdout;
    if (opt.json) json_stdout.emplace();

    app::LogOutput log_output(opt.verbose);
    std::string log_error;
    if (!opt.log_file.empty() && !log_output.open_file(platform::utf8_path(opt.log_file), &log_error)) {
        std::fprintf(stderr, "kivtool: %s\n", log_error.c_str());
        return kExitUsage;
    }

    std::unique_ptr<app::SimSession> sim_session;
    if (opt.sim) {
        app::SimStartError error;
        sim_session = app::SimSession::start(
            platform::utf8_path(opt.sim_scenario), platform::utf8_path(opt.sim_state), &error,
            app::SimSession::kStateLockWaitMs,
            [](const std::filesystem::path& lock, const std::string& holder) {
                std::fprintf(stderr, "kivtool: waiting up to %u s for %s, which %s holds.\n",
                             app::SimSession::kStateLockWaitMs / 1000, platform::path_text(lock).c_str(),
                             holder.empty() ? "another program" : ("process " + holder).c_str());
            });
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
    if (!opt.device.empty()) ctx.module_options += "--device " + shell_word(opt.device) + " ";
    if (!opt.sim_state.empty()) ctx.module_options += "--sim-state " + shell_word(opt.sim_state) + " ";

    bool ok = false;
    bool ran = false;
    if (!opt.device.empty()) {
        const tool::DeviceLookup lookup = tool::look_up_device(opt.device);
        if (const std::string refusal = device_refusal(lookup, opt.device); !refusal.empty()) {
            ctx.fail(ops::ErrorCode::no_module, refusal);
            ctx.hint = lookup.found == tool::DeviceLookup::Found::nothing ||
                               lookup.found == tool::DeviceLookup::Found::unlistable
                           ? std::string(kModuleHint)
                           : "Run `kivtool " +
                                 std::string(opt.sim_state.empty()
                                                 ? ""
                                                 : "--sim-state " + shell_word(opt.sim_state) + " ") +
                                 "list` for the modules present, and give one's path or place.";
        } else {
            session.choose_device(lookup.chosen.path);  // --device may name its place or identifier
            ctx.device = lookup.chosen.path;
            ran = true;
        }
    } else {
        ran = true;
    }
    const std::vector<std::string> vendor_paths_before = tool::module_vendor_interfaces();
    if (ran)
        for (auto& command : commands)
            if (command.subcommand && command.subcommand->parsed()) ok = command.run(ctx);

    // A module that did not come back may be there under an identifier none of the tables knows.
    if (!ok && ctx.error_code == ops::error_name(ops::ErrorCode::module_lost)) {
        for (const auto& itf : tool::new_unknown_interfaces(vendor_paths_before)) {
            std::string options = "--device " + shell_word(itf.path) + " ";
            if (!opt.sim_state.empty()) options += "--sim-state " + shell_word(opt.sim_state) + " ";
            if (!ctx.hint.empty()) ctx.hint += "\n";
            ctx.hint += "A new interface of the module vendor appeared meanwhile: " + tool::id_text(itf) +
                        " at " + itf.path + ", an unknown product; it may be the module. Try `kivtool " +
                        options + "mode`, then `kivtool " + options + "mode normal`.";
        }
    }
    // A module that is there but cannot be opened: not the cable, but who has it.
    if (!ok && ctx.hint.empty() && ctx.error_code == ops::error_name(ops::ErrorCode::module_in_use))
        ctx.hint = in_use_hint(platform::hid_backend().last_error(), ctx.module_options);
    if (!ok)
        print_failure(ctx.reason_said ? std::string() : ctx.error_message,
                      failure_hint(ctx.hint, opt.verbose));
    if (!ctx.left_in.empty()) std::fprintf(stderr, "%s\n", ctx.left_in.c_str());

    const std::string hint = ok ? std::string() : failure_hint(ctx.hint, opt.verbose);
    if (json_stdout)
        json_stdout->write_document(json_document(commands, ctx, output, ok, hint).dump(2) + "\n");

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
    // A command a signal stopped ends as the shell expects of one (130 after Ctrl+C).
    if (!ok && tool::interrupt_signal() != 0) return kExitSignalBase + tool::interrupt_signal();
    return ok ? 0 : kExitFailed;
}
