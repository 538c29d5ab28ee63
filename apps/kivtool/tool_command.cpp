#include "tool_command.hpp"

#include <algorithm>
#include <utility>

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
}  // namespace

bool register_command(std::string name, DefineCommand define) {
    registry().push_back({std::move(name), std::move(define)});
    return true;
}

bool report_outcome(ToolContext& ctx, const ops::Outcome& outcome) {
    ctx.out.print_outcome(outcome);
    if (!outcome.ok()) {
        ctx.result["error"] = std::string(ops::error_name(outcome.error));
        ctx.result["message"] = outcome.message;
    }
    return outcome.ok();
}

std::vector<DefinedCommand> define_commands(CLI::App& app) {
    auto& commands = registry();
    std::sort(commands.begin(), commands.end(),
              [](const Registered& a, const Registered& b) { return a.name < b.name; });
    std::vector<DefinedCommand> defined;
    for (auto& c : commands) {
        RunCommand run = c.define(app);
        defined.push_back({app.get_subcommand(c.name), std::move(run)});
    }
    return defined;
}

}  // namespace kiv::tool
