// kivtool i2c-test: the module's test of its internal I2C path.
#include "ops/i2c_test.hpp"
#include "tool_command.hpp"

namespace kiv::tool {
namespace {

// Registered through a static initialiser like the other commands. The subcommand has no options,
// so the returned lambda captures nothing.
const bool i2c_test_registered = register_command("i2c-test", [](CLI::App& app) -> RunCommand {
    auto* sub = app.add_subcommand("i2c-test", "Test the module's internal I2C path");
    sub->footer(
        "Finds the first known module and runs its I2C path test (test item 2,\n"
        "parameter 1). Prints \"Test I2C path Pass.\" for result 3, otherwise\n"
        "\"Fail to test I2C path fail, result=RR.\" with the result in hexadecimal;\n"
        "\"Fail to test I2C path.\" when the test could not be run.");
    return [](ToolContext& ctx) {
        const auto test = ops::test_i2c_path(ctx.session);
        // The hint is set before the outcome is reported, and only when the test ran and failed.
        // An outcome with another error, such as a test that could not be run, leaves ctx.hint as
        // it was.
        if (test.outcome.error == ops::ErrorCode::test_failed) ctx.hint = test.outcome.message;
        return report_outcome(ctx, test.outcome);
    };
});

}  // namespace
}  // namespace kiv::tool
