// kivtool suspend: the module's cameras into suspend.
#include "ops/cameras.hpp"
#include "tool_command.hpp"

namespace kiv::tool {
namespace {

// Suspends the cameras through ops::suspend_cameras and returns what report_outcome makes of the
// result.
const bool suspend_registered = register_command("suspend", [](CLI::App& app) -> RunCommand {
    auto* sub = app.add_subcommand("suspend", "Put the module's cameras into suspend");
    sub->footer(
        "Finds the first known module and writes the suspend values (28, then 61) to\n"
        "register 15 of each camera in turn: three cameras on product 0x3002, two on\n"
        "any other. Prints \"Enter Suspend mode.\" or \"Fail to enter Suspend mode.\";\n"
        "cameras already suspended when a write fails stay suspended.\n"
        "`kivtool resume` wakes them.");
    // A failure is only reported: nothing here wakes the cameras that were suspended before it, so
    // that takes a separate resume.
    return [](ToolContext& ctx) { return report_outcome(ctx, ops::suspend_cameras(ctx.session)); };
});

}  // namespace
}  // namespace kiv::tool
