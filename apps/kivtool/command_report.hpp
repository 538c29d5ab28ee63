#pragma once
// What the program says about a command that ran on one module: the hint
// after a failure, and the --json document's fields.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell_word.hpp"
#include "tool_command.hpp"

namespace kiv::tool {

// The version of the --json document's layout (docs/kivtool-json.md).
constexpr int kJsonSchema = 2;

// Only for a module that cannot be found or opened.
extern const char* const kModuleHint;

// A word as the system's shell takes it back unchanged: every file name or
// value in a command the program proposes goes through it.
using app::shell_word;

// The hint after a failure: the command's own, else the cable hint when no
// module can be reached (`probe_bus`: found out by opening the modules), else
// how to see more.
std::string failure_hint(const std::string& own, bool verbose, bool probe_bus = true);

// After a failure, the hints that only the program can give: a lost module
// that may be back under an identifier no table knows (`vendor_paths_before`:
// module_vendor_interfaces() before the command), a module another program holds.
// `sim_state`: the --sim-state file, for the commands the hints propose.
void add_program_hints(ToolContext& ctx, const std::vector<std::string>& vendor_paths_before,
                       const std::string& sim_state);

// The fields every command's --json document has, then the command's own:
// `command` is the whole subcommand path ("cali get").
nlohmann::json command_document(const std::string& command, const ToolContext& ctx, const ToolOutput& output,
                                bool ok, const std::string& hint);

// What failed after the command had run: the recording, the replay's verdict,
// the state file's save. `code` is one of the document's error names.
struct FailureAfter {
    std::string code;
    std::string message;
};

// The name of a replay that went otherwise than its recording.
inline constexpr const char* kReplayDiffersCode = "replay_differs";

// Puts what failed after the command into its document (one module's or
// several's), so that the document and the exit status agree: "ok" false,
// "error" the command's own failure, else the first of these, and each of
// them in "after_command".
void add_failures_after(nlohmann::json& document, const std::vector<FailureAfter>& failures);

}  // namespace kiv::tool
