#pragma once
// One command on several modules: each in a session of its own, on threads of
// their own where every module has a place (at most `jobs` at once), else one
// after another. Each module's lines start with "[PLACE] "; one module's
// failure does not stop the others, and a stop request (Ctrl+C) reaches every
// module's work at its next safe point, and no module starts after it.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ops/outcome.hpp"
#include "platform/hid_backend.hpp"
#include "tool_command.hpp"

namespace kiv::tool {

struct StationOptions {
    std::string command;  // the whole subcommand path ("fw-update")
    bool json = false;
    bool verbose = false;
    unsigned jobs = 0;      // at most this many at once; 0: all
    std::string sim_state;  // for the commands the hints propose
    std::vector<std::string> vendor_paths_before;
};

// How the command went on one module.
struct ModuleRun {
    platform::HidInterface module;
    std::string label;  // its place, else its path
    bool started = false;
    bool no_thread = false;  // not started: the system could start no thread for it
    bool ok = false;
    std::string result;  // "OK", or why it failed, in one line
    std::optional<ops::Versions> before;
    std::optional<ops::Versions> after;
    std::uint64_t ms = 0;       // on the program's clock
    nlohmann::json document{};  // with --json: the module's part of the document
};

// Whether the modules can be worked on at once: every one has a place, by
// which each is found again after a reset.
bool runs_at_once(const std::vector<platform::HidInterface>& modules);

std::vector<ModuleRun> run_on_modules(const std::vector<platform::HidInterface>& modules,
                                      const RunCommand& run, const StationOptions& options);

}  // namespace kiv::tool
