#pragma once
// The operator console's command line, one parser for both front ends (the
// Qt console and the Win32 one), without a toolkit. A word with one dash is a
// long option as well ("-service" is "--service"), except "-v", "-h" and "-?".
#include <string>
#include <vector>

namespace kiv::app {

struct ConsoleOptions {
    bool service = false;
    bool sim = false;
    std::string sim_scenario;  // empty: the default simulated module
    std::string sim_state;
    bool verbose = false;
    std::string log_file;
    std::string record;  // --record FILE: the module's traffic into FILE
    std::string replay;  // --replay FILE: answers from the recording FILE instead of a module
    // For the tests of the service window (not in --help): once the window is
    // shown, press this button, close the window and write the memo and the
    // edits as the window shows them into `test_memo`.
    std::string test_press;
    std::string test_memo;
};

struct ParsedOptions {
    enum class Action { run, help, version, usage_error };
    Action action = Action::run;
    ConsoleOptions options;
    std::string error;  // with usage_error: what was wrong, one line
};

// What a front end offers beyond the options every console has.
struct ConsoleOptionSet {
    bool test_options = false;  // --test-press, --test-memo
};

// `args` without the program's name.
ParsedOptions parse_console_options(const std::vector<std::string>& args, ConsoleOptionSet set = {});

// The text of --help (LF line ends).
std::string console_help_text();

// How a usage error is said on stderr, after "kivconsole: ".
std::string console_usage_error_text(const std::string& error);

}  // namespace kiv::app
