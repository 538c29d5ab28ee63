// kivtool resume: the module's cameras woken from suspend.
#include "ops/cameras.hpp"
#include "tool_command.hpp"

namespace kiv::tool {
namespace {

// Wakes the cameras through ops::resume_cameras and returns what report_outcome makes of the
// result. The command adds no options, so its callback captures nothing and takes all it needs
// from the context.
const bool resume_registered = register_command("resume", [](CLI::App& app) -> RunCommand {
    auto* sub = app.add_subcommand("resume", "Wake the module's cameras from suspend");
    sub->footer(
        "Finds the first known module and writes the wake value 31 to register 15 of\n"
        "each camera in turn (three cameras on product 0x3002, two on any other).\n"
        "Prints \"Leave Suspend mode.\" or \"Fail to leave Suspend mode.\".");
    return [](ToolContext& ctx) { return report_outcome(ctx, ops::resume_cameras(ctx.session)); };
});

}  // namespace
}  // namespace kiv::tool
