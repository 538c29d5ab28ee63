#pragma once
// kivtool's subcommands. Each lives in its own source file and registers
// itself there with a static `register_command(...)`, defining its CLI11
// subcommand (options and complete help) and returning what runs it.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <functional>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ops/outcome.hpp"
#include "ops/session.hpp"
#include "tool_output.hpp"

namespace kiv::tool {

struct ToolContext {
    // The session every command works in: the --device module, the log, progress and stop request.
    ops::Session& session;
    ToolOutput& out;
    // What to try next when the command failed; a command may put its own here.
    std::string hint;
    // -v: every log message goes to stderr as it is logged.
    bool verbose = false;
    // --json: the command puts what it found into `result` instead of printing it;
    // the program prints one JSON document with it.
    bool json = false;
    nlohmann::json result = nlohmann::json::object();
    // --device: the path of the module chosen, empty for the first known one.
    std::string device{};
    // What the command tells the engineer after a failure about the module's
    // state (an interrupted update); printed last.
    std::string left_in{};
    // Why the command failed, for the JSON document: the outcome's code and sentence.
    std::string error_code{};
    std::string error_message{};
    // Whether the command already said the reason on stderr (otherwise the program says it).
    bool reason_said = false;
    // What the command wrote, where it left the module and the command that
    // continues from there (JSON "files", "versions", "left_in").
    std::vector<std::string> files{};
    std::optional<ops::Versions> versions_before{};
    std::optional<ops::Versions> versions_after{};
    std::optional<ops::FirmwareMode> left_in_mode{};
    std::string next_command{};
    // The interface of the module the command worked on, as its outcome last saw it.
    std::string module_path{};
    // The options that chose the module and the simulated state ("--device X
    // --sim-state F "), for every kivtool command a hint proposes.
    std::string module_options{};

    // A failure the command found itself (not an operation's outcome).
    void fail(ops::ErrorCode code, std::string message) {
        error_code = std::string(ops::error_name(code));
        error_message = std::move(message);
    }
    // The same, said on stderr as the reason: false, for `return ctx.refuse(...)`.
    bool refuse(ops::ErrorCode code, const std::string& reason) {
        out.say(reason);
        fail(code, reason);
        reason_said = true;
        return false;
    }
    // "kivtool " and the module options, then `args`: a command to paste.
    std::string command_line(const std::string& args) const { return "kivtool " + module_options + args; }
};

// Prints an operation's outcome lines (kept for --json), and for a failure
// puts its error code and sentence into the JSON document; true when it succeeded.
bool report_outcome(ToolContext& ctx, const ops::Outcome& outcome);

// Warnings an operation gave about the operator's file before it went on (a
// text cut to its field, a key a Set does not write): each on stderr as
// "Warning: ..." (with -v the log has said them already), and as "warnings"
// in the JSON document.
void report_warnings(ToolContext& ctx, const std::vector<std::string>& warnings);

// Runs the command; false when it failed (exit status 1).
using RunCommand = std::function<bool(ToolContext&)>;
// Adds the subcommand to `app` and returns what runs it.
using DefineCommand = std::function<RunCommand(CLI::App& app)>;

// For a static in each command's file; the result only exists to be stored.
bool register_command(std::string name, DefineCommand define);

// A file the parsed command reads or writes, as its arguments (or their
// defaults) name it, so that the program can keep its own files apart from it.
struct CommandFile {
    std::string what;  // for messages: "the calibration file (c.txt)"
    std::string path;  // empty: none
    bool written = false;
};
using ListFiles = std::function<std::vector<CommandFile>()>;
// Where a command (or subcommand) is defined: the files it names once parsed.
void declare_command_files(const CLI::App* command, ListFiles files);
// The files of the commands that were parsed.
std::vector<CommandFile> parsed_command_files();

struct DefinedCommand {
    CLI::App* subcommand;
    RunCommand run;
};
// Every registered subcommand added to `app`, by name.
std::vector<DefinedCommand> define_commands(CLI::App& app);

}  // namespace kiv::tool
