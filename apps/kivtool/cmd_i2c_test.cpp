// kivtool i2c-test: the console's "I2C Test".
#include "console/i2c_test_command.hpp"
#include "terminal_ui.hpp"
#include "tool_command.hpp"

namespace kiv::tool {
namespace {

const bool i2c_test_registered = register_command("i2c-test", [](CLI::App& app) -> RunCommand {
    auto* sub = app.add_subcommand("i2c-test", "Test the module's internal I2C path");
    sub->footer(
        "Finds the first known module and runs its I2C path test (test item 2,\n"
        "parameter 1). Prints \"Test I2C path Pass.\" for result 3, otherwise\n"
        "\"Fail to test I2C path fail, result=RR.\" with the result in hexadecimal;\n"
        "\"Fail to test I2C path.\" when the test could not be run.");
    return [](ToolContext& ctx) {
        bool ok = false;
        std::optional<std::uint8_t> result;
        ctx.form.runner().run([&] { ok = console::i2c_test_command(ctx.ui, &result); });
        if (!ok && result) ctx.hint = "The module ran the test and reported a fault on its I2C path.";
        return ok;
    };
});

}  // namespace
}  // namespace kiv::tool
