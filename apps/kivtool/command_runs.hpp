#pragma once
// Runs the parsed command: on one module (the first known one, or the one
// --device names), or on several (--device more than once, --all), and says
// how it went: the reason and hint of a failure, the table of several
// modules, and with --json the document, which the program writes once what
// comes after the command (the recording, the replay's verdict, the state
// file) is settled.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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
};

struct CommandEnd {
    bool ok = false;            // the command succeeded (on every module)
    nlohmann::json document{};  // with --json, the document; null without
};

CommandEnd run_on_one_module(const CommandSetup& setup);
CommandEnd run_on_several_modules(const CommandSetup& setup);

}  // namespace kiv::tool
