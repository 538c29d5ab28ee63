#pragma once
// Runs the parsed command: on one module (the first known one, or the one
// --device names), or on several (--device more than once, --all), and says
// how it went: the reason and hint of a failure, the --json document, the
// table of several modules.
#include <string>
#include <vector>

#include "json_stdout.hpp"
#include "tool_command.hpp"

namespace kiv::tool {

struct CommandSetup {
    RunCommand run;
    std::string command;  // the whole subcommand path ("cali get")
    std::vector<std::string> devices;
    bool all = false;
    unsigned jobs = 0;  // several modules: at most this many at once (0: all)
    bool json = false;
    bool verbose = false;
    std::string sim_state;
    JsonStdout* json_stdout = nullptr;  // with --json, where the document goes
};

// True when the command succeeded (on every module).
bool run_on_one_module(const CommandSetup& setup);
bool run_on_several_modules(const CommandSetup& setup);

}  // namespace kiv::tool
