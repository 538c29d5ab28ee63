/*
 * Keeps two process-wide lists: the registered subcommands and the files commands declare.
 * define_commands has to run after registration and before CLI11 parses; parsed_command_files
 * gives an answer only after the parse. While a command runs, the report functions copy what its
 * operations returned into its ToolContext.
 */
#include "tool_command.hpp"

#include <algorithm>
#include <utility>

#include "platform/path_text.hpp"

namespace kiv::tool {

namespace {
struct Registered {
    std::string name;
    DefineCommand define;
};

// A function-local static: the command files register during static
// initialisation, in no particular order.
std::vector<Registered>& registry() {
    static std::vector<Registered> commands;
    return commands;
}
struct Declared {
    // Not owned: the CLI::App must outlive this list, which is never emptied.
    const CLI::App* command;
    ListFiles files;
};
std::vector<Declared>& declared_files() {
    static std::vector<Declared> declared;
    return declared;
}
}  // namespace

void declare_command_files(const CLI::App* command, ListFiles files) {
    declared_files().push_back({command, std::move(files)});
}

std::vector<CommandFile> parsed_command_files() {
    std::vector<CommandFile> files;
    for (const auto& d : declared_files()) {
        // An unparsed command's lister is not called, so its defaults never count as files in use.
        if (!d.command->parsed()) continue;
        for (auto& f : d.files())
            if (!f.path.empty()) files.push_back(std::move(f));
    }
    return files;
}

bool register_command(std::string name, DefineCommand define) {
    registry().push_back({std::move(name), std::move(define)});
    return true;
}

bool report_outcome(ToolContext& ctx, const ops::Outcome& outcome) {
    ctx.out.print_outcome(outcome);
    if (!outcome.ok()) ctx.fail(outcome.error, outcome.message);
    for (const auto& file : outcome.files_written) ctx.files.push_back(platform::path_text(file));
    // Versions, mode and path are replaced only when this outcome has them, so a later outcome
    // lacking them keeps the earlier ones, while files add up.
    if (outcome.versions_before) ctx.versions_before = outcome.versions_before;
    if (outcome.versions_after) ctx.versions_after = outcome.versions_after;
    if (outcome.left_in) ctx.left_in_mode = outcome.left_in;
    if (outcome.module && !outcome.module->path.empty()) ctx.module_path = outcome.module->path;
    return outcome.ok();
}

void report_warnings(ToolContext& ctx, const std::vector<std::string>& warnings) {
    if (warnings.empty()) return;
    // A second call with warnings replaces the first list.
    ctx.result["warnings"] = warnings;
    if (ctx.verbose) return;  // the log lines are on stderr already
    for (const std::string& w : warnings) ctx.out.say("Warning: " + w);
}

std::vector<DefinedCommand> define_commands(CLI::App& app) {
    auto& commands = registry();
    // Sorting makes the order independent of static initialisation.
    std::sort(commands.begin(), commands.end(),
              [](const Registered& a, const Registered& b) { return a.name < b.name; });
    std::vector<DefinedCommand> defined;
    for (auto& c : commands) {
        RunCommand run = c.define(app);
        // The lookup needs define to have run, and throws unless it added a subcommand of exactly
        // the registered name.
        defined.push_back({app.get_subcommand(c.name), std::move(run)});
    }
    return defined;
}

}  // namespace kiv::tool
