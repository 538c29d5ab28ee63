#include "console_options.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "sim_session.hpp"

namespace kiv::app {

namespace {

// "-word" as "--word"; the short options ("-v", "-v=1") stay as they are.
std::string long_form(const std::string& arg) {
    if (arg.substr(0, arg.find('=')).size() > 2 && arg[0] == '-' && arg[1] != '-') return "-" + arg;
    return arg;
}

bool is_option_word(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// The options that take a value, and where it goes; null for the others.
std::string ConsoleOptions::*valued_option(std::string_view name, const ConsoleOptionSet& set) {
    struct Valued {
        std::string_view option;
        std::string ConsoleOptions::*member;
        bool test_only;
    };
    static constexpr Valued kValued[] = {
        {"--sim-state", &ConsoleOptions::sim_state, false},
        {"--log", &ConsoleOptions::log_file, false},
        {"--record", &ConsoleOptions::record, false},
        {"--replay", &ConsoleOptions::replay, false},
        {"--test-press", &ConsoleOptions::test_press, true},
        {"--test-memo", &ConsoleOptions::test_memo, true},
    };
    for (const auto& v : kValued)
        if (v.option == name && (!v.test_only || set.test_options)) return v.member;
    return nullptr;
}

}  // namespace

ParsedOptions parse_console_options(const std::vector<std::string>& args, ConsoleOptionSet set) {
    ParsedOptions parsed;
    // A fresh result: `parsed` is the one this function returns, and must not be copied into itself.
    auto fail = [](std::string error) {
        ParsedOptions failed;
        failed.action = ParsedOptions::Action::usage_error;
        failed.error = std::move(error);
        return failed;
    };

    // The words as options (long forms) and as they were given (values).
    std::vector<std::string> words{"kivconsole"};
    for (const auto& arg : args) words.push_back(long_form(arg));
    auto given = [&](std::size_t i) { return args[i - 1]; };
    if (std::string empty = empty_sim_option_message(words); !empty.empty()) return fail(std::move(empty));

    ConsoleOptions& opt = parsed.options;
    bool help = false, version = false;
    // A word that is no option is refused after the options, unless help or the version was asked for.
    std::optional<std::string> unexpected;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--") {
            if (i + 1 < words.size() && !unexpected) unexpected = given(i + 1);
            break;
        }
        if (!is_option_word(word)) {
            if (!unexpected) unexpected = given(i);
            continue;
        }

        const std::size_t eq = word.find('=');
        const std::string name = word.substr(0, eq);
        const std::optional<std::string> inline_value =
            eq == std::string::npos ? std::nullopt : std::optional<std::string>(word.substr(eq + 1));
        // The value of an option that needs one: after '=' or the next word.
        auto value = [&]() -> std::optional<std::string> {
            if (inline_value) return inline_value;
            if (i + 1 < words.size()) return given(++i);
            return std::nullopt;
        };
        auto flag = [&](bool& target) {
            if (inline_value) return false;
            target = true;
            return true;
        };

        if (name == "--service") {
            if (!flag(opt.service)) return fail("Unexpected value after '--service'.");
        } else if (name == "-v" || name == "--verbose") {
            if (!flag(opt.verbose)) return fail("Unexpected value after '" + name + "'.");
        } else if (name == "-h" || name == "-?" || name == "--help") {
            help = true;
        } else if (name == "--version") {
            version = true;
        } else if (name == "--sim") {
            // Its scenario is optional: a following word that is an option is not one.
            opt.sim = true;
            if (inline_value)
                opt.sim_scenario = *inline_value;
            else if (i + 1 < words.size() && !is_option_word(words[i + 1]))
                opt.sim_scenario = words[++i];
        } else if (std::string ConsoleOptions::*target = valued_option(name, set)) {
            const auto v = value();
            if (!v) return fail("Missing value after '" + name + "'.");
            // An empty name would record nothing, or replay without a recording, and say nothing of it.
            if (v->empty() && (name == "--record" || name == "--replay"))
                return fail(name + " needs the name of a recording file.");
            opt.*target = *v;
        } else {
            return fail("Unknown option '" + word.substr(word.find_first_not_of('-')) + "'.");
        }
    }
    if (help) {
        parsed.action = ParsedOptions::Action::help;
        return parsed;
    }
    if (version) {
        parsed.action = ParsedOptions::Action::version;
        return parsed;
    }
    if (unexpected) return fail("unexpected argument " + *unexpected);
    // A replay answers as the recorded module did: no module of its own beside it, no recording of it.
    if (!opt.replay.empty()) {
        if (opt.sim) return fail("--sim excludes --replay");
        if (!opt.sim_state.empty()) return fail("--sim-state excludes --replay");
        if (!opt.record.empty()) return fail("--record excludes --replay");
    }
    if (!opt.sim_state.empty()) opt.sim = true;
    const bool test_run = !opt.test_press.empty() || !opt.test_memo.empty();
    if (test_run && (!opt.service || opt.test_press.empty() || opt.test_memo.empty()))
        return fail("--test-press and --test-memo go together, with --service.");
    return parsed;
}

std::string console_help_text() {
    return "Usage: kivconsole [options]\n"
           "The operator console of the optical touch module.\n"
           "\n"
           "Without options it runs unattended: no window; 3 s after start the module\n"
           "0x3008 is reset; it exits 0 when the module came back and keeps running\n"
           "otherwise. --service shows the main window with every command.\n"
           "\n"
           "Options:\n"
           "  --service            Show the main window with every command, no automatic\n"
           "                       reset.\n"
           "  --sim <SCENARIO>     Work on the simulated module; SCENARIO is a JSON\n"
           "                       scenario file (--sim FILE or --sim=FILE; without one:\n"
           "                       one module 0x3008).\n"
           "  --sim-state <FILE>   Load the simulated modules from FILE when it exists and\n"
           "                       save them back when the program ends (implies --sim).\n"
           "  -v, --verbose        Write every log message to stderr as it is logged (the\n"
           "                       memo keeps only what its lines end up holding).\n"
           "  --log <FILE>         Write every log message to FILE as well.\n"
           "  --record <FILE>      Record the module's traffic into FILE (JSON Lines, see\n"
           "                       docs/record-replay.md), with a module or the simulated\n"
           "                       one.\n"
           "  --replay <FILE>      Answer as the module did in the recording FILE, on\n"
           "                       virtual time; a command ends at the first call that\n"
           "                       differs from the recording.\n"
           "  --version            Show the program's version and exit.\n"
           "  -h, --help           Show this help and exit.\n";
}

std::string console_usage_error_text(const std::string& error) {
    return error + "\nRun `kivconsole --help` for the options.\n";
}

}  // namespace kiv::app
