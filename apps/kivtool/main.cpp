// kivtool: the console's commands on the command line.
// Exit status: 0 success, 1 the command failed, 2 usage error, 128 + N when
// signal N stopped the command.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bash_completion.hpp"
#include "command_report.hpp"
#include "command_runs.hpp"
#include "station_choice.hpp"
#include "hid/transport.hpp"
#include "interrupt.hpp"
#include "log_output.hpp"
#include "module_probe.hpp"
#include "ops/session.hpp"
#include "platform/console_output.hpp"
#include "platform/path_text.hpp"
#include "platform/utf8_args.hpp"
#include "run_files.hpp"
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
// What the parser fills in, except sim, which main() derives after parsing from --sim and
// --sim-state.
struct Options {
    std::string sim_scenario;
    bool sim = false;
    std::string sim_state;
    bool verbose = false;
    std::string log_file;
    std::vector<std::string> devices;
    bool all = false;
    unsigned jobs = 0;
    bool json = false;
    std::string record;
    std::string replay;
};

// A global option whose value is the next word.
bool global_option_with_value(const std::string& word) {
    // The word scanners below use this to step over a value, so that in "--log help list" the file
    // name "help" is not taken for the command. --sim is left out because its value is optional:
    // the word after it may be the command itself. The "--log=FILE" form is a single word and
    // needs no skip.
    return word == "--sim-state" || word == "--log" || word == "--device" || word == "--record" ||
           word == "--replay" || word == "--jobs";
}

// Levenshtein distance: the fewest single-character insertions, deletions and replacements that
// turn a into b. One row of the table is enough: after round i, row[j] is the distance from the
// first i characters of a to the first j of b. "lst" to "list" gives 1 (one insertion), "lsit" to
// "list" gives 2, because a swap counts as two edits.
std::size_t edit_distance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // row[j] still holds the previous round's value here. It is kept before the overwrite
            // because the next column needs it as its diagonal.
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
            if (global_option_with_value(arg)) ++i;  // its value follows
            continue;
        }
        // With a filter that accepts everything CLI11 returns the defined subcommands; without a
        // filter it would return the parsed ones, which cannot tell whether a name exists.
        for (const auto* sub : app.get_subcommands([](const CLI::App*) { return true; }))
            if (sub->get_name() == arg) return false;
        *word = arg;
        return true;
    }
    return false;
}

// "--NAME=" or "--NAME ''" (before any "--").
bool empty_value(const std::vector<std::string>& words, const std::string& name) {
    // Starts after the program's name. An option standing as the last word has no value at all;
    // that is not counted as an empty one and is left to the parser.
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "--") return false;
        if (words[i] == name + "=" || (words[i] == name && i + 1 < words.size() && words[i + 1].empty()))
            return true;
    }
    return false;
}

std::string nearest_command(const CLI::App& app, const std::string& word) {
    std::string best;
    // npos is larger than any real distance, so the first command is taken at once. On a tie the
    // earlier one stays, because the comparison below is strict.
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
std::string parsed_command(const std::vector<kiv::tool::DefinedCommand>& commands,
                           const CLI::App** leaf = nullptr) {
    // Finds the top-level command that was parsed, then walks down one parsed subcommand at a
    // time. For "cali get" the path starts as "cali", the first step adds " get", and the next
    // step finds nothing parsed below it and ends the walk. `leaf`, when asked for, receives the
    // deepest command, the one that holds the options given; it stays untouched when no command
    // was parsed.
    for (const auto& command : commands) {
        if (!command.subcommand || !command.subcommand->parsed()) continue;
        std::string path = command.subcommand->get_name();
        const CLI::App* deepest = command.subcommand;
        for (const CLI::App* at = command.subcommand; at;) {
            const CLI::App* next = nullptr;
            for (const CLI::App* sub : at->get_subcommands())
                if (sub->parsed()) next = sub;
            if (next) {
                path += " " + next->get_name();
                deepest = next;
            }
            at = next;
        }
        if (leaf) *leaf = deepest;
        return path;
    }
    return {};
}

// "kivtool help [COMMAND...]" is "kivtool [COMMAND...] --help": the words to parse instead.
std::vector<std::string> help_words(const std::vector<std::string>& words) {
    // Options before "help" are kept and the word itself is taken out: "kivtool --json help cali
    // get" becomes "kivtool --json cali get --help", and a bare "kivtool help" becomes "kivtool
    // --help". An empty result means that the line does not ask for help this way and is parsed as
    // it stands.
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--") return {};
        if (word.starts_with("-")) {
            if (global_option_with_value(word)) ++i;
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
    // Looks below a parsed group before judging the group itself, so the innermost incomplete one
    // is reported. A group counts when it demands at least one subcommand and has none parsed.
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
        // Pads short names to 10 columns so that the descriptions line up; a longer name is kept
        // whole, since resize() to a smaller size would cut it.
        name.resize(std::max<std::size_t>(name.size(), 10), ' ');
        text += "  " + name + "  " + sub->get_description() + "\n";
    }
    return text + "Run `kivtool " + group.get_name() + " SUBCOMMAND --help` for one's options.\n";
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
        "signal N stopped the command (130 after Ctrl+C, 143 after SIGTERM). On several\n"
        "modules (--device more than once, --all) 0 only when every module succeeded.\n"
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
    auto* device =
        app.add_option("--device", opt.devices,
                       "Use the module at PATH or PLACE (as `kivtool list` shows them), or the one\n"
                       "module with identifier VID:PID (hexadecimal, as lsusb -d; either side may be\n"
                       "left empty), instead of the first known one; it is followed across resets.\n"
                       "Given more than once: the command runs on each module (see --all)")
            ->type_name("DEVICE")
            ->allow_extra_args(false);
    app.add_flag("--all", opt.all,
                 "Run the command on every module `kivtool list` shows: at the same time where\n"
                 "every module has a place (see --jobs), else one after another; each module's\n"
                 "lines start with [PLACE], and a table at the end gives each one's result")
        ->excludes(device);
    app.add_option("--jobs", opt.jobs, "With several modules, work on at most N at once (default: all)")
        ->type_name("N")
        ->check(CLI::Range(1, 256));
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
    if (empty.empty() && empty_value(words, "--device"))
        empty =
            "--device needs the path of a module (as `kivtool list` shows it); leave it out to use the first "
            "known module.";
    // An empty name would record nothing, or replay without a recording, and say nothing of it.
    for (const char* option : {"--record", "--replay"})
        if (empty.empty() && empty_value(words, option))
            empty = std::string(option) + " needs the name of a recording file.";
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
    tool::RunCommand run;
    for (auto& command : commands)
        if (command.subcommand && command.subcommand->parsed()) run = command.run;
    const bool several = opt.all || opt.devices.size() > 1;
    if (several) {
        const CLI::App* leaf = nullptr;
        const std::string command = parsed_command(commands, &leaf);
        const bool backup_given =
            leaf && leaf->get_option_no_throw("--backup") && leaf->count("--backup") > 0;
        const std::string refusal = tool::several_modules_refusal(command, backup_given);
        if (!refusal.empty()) {
            std::fprintf(stderr, "kivtool: %s\n", refusal.c_str());
            return kExitUsage;
        }
    }
    // Before anything is opened: no file of the run may be lost to another.
    {
        std::vector<app::RunFile> files =
            app::program_files(opt.sim_scenario, opt.sim_state, opt.log_file, opt.record);
        for (const auto& f : tool::parsed_command_files())
            files.push_back({f.what, platform::utf8_path(f.path),
                             f.written ? app::RunFile::Use::command_output : app::RunFile::Use::input});
        std::string error = app::run_files_clash(files);
        if (error.empty() && !opt.record.empty())
            app::TrafficSession::check_record_target(platform::utf8_path(opt.record), &error);
        if (!error.empty()) {
            std::fprintf(stderr, "kivtool: %s\n", error.c_str());
            return kExitUsage;
        }
    }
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
                std::fprintf(stderr, "kivtool: %s\n", app::SimSession::lock_wait_text(lock, holder).c_str());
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

    const tool::CommandSetup setup{.run = run,
                                   .command = parsed_command(commands),
                                   .devices = opt.devices,
                                   .all = opt.all,
                                   .jobs = opt.replay.empty() ? opt.jobs : 1u,
                                   .json = opt.json,
                                   .verbose = opt.verbose,
                                   .sim_state = opt.sim_state};
    tool::CommandEnd end = several ? tool::run_on_several_modules(setup) : tool::run_on_one_module(setup);
    const bool command_ok = end.ok;

    // What fails after the command fails the run: the document is written
    // only now, so that it says the same as the exit status.
    std::vector<tool::FailureAfter> after;
    if (std::string error; traffic && !traffic->finish(&error)) {
        std::fprintf(stderr, "kivtool: %s\n", error.c_str());
        after.push_back({opt.replay.empty() ? std::string(ops::error_name(ops::ErrorCode::io_error))
                                            : std::string(tool::kReplayDiffersCode),
                         error});
    }
    bool state_lost = false;
    if (sim_session) {
        std::string error;
        if (!sim_session->save(&error)) {
            // The outcome line above says what the module did; this says what was lost.
            if (command_ok && after.empty())
                std::fprintf(
                    stderr,
                    "kivtool: the command succeeded on the module, but its state could not be saved: %s\n",
                    error.c_str());
            else
                std::fprintf(stderr, "kivtool: %s\n", error.c_str());
            after.push_back({std::string(ops::error_name(ops::ErrorCode::io_error)), error});
            state_lost = true;
        }
    }
    const bool ok = command_ok && after.empty();
    if (json_stdout) {
        tool::add_failures_after(end.document, after);
        json_stdout->write_document(end.document.dump(2) + "\n");
    }
    if (state_lost) return kExitFailed;
    // A command a signal stopped ends as the shell expects of one (130 after Ctrl+C).
    if (!ok && tool::interrupt_signal() != 0) return kExitSignalBase + tool::interrupt_signal();
    return ok ? 0 : kExitFailed;
}
