// kivtool reset: the module reset, as the console does it three seconds after start.
#include <memory>

#include "hex_id.hpp"
#include "module_probe.hpp"
#include "ops/reset.hpp"
#include "tool_command.hpp"

namespace kiv::tool {
namespace {

// Resets one module and waits for its return through ops::reset_module, run in the command's
// session. The product identifier is the one given with --pid, else that of the module chosen with
// --device, else the default from kResetTarget. Parsing fills the shared value, and the run
// callback then settles the identifier and returns what report_outcome makes of the result.
const bool reset_registered = register_command("reset", [](CLI::App& app) -> RunCommand {
    auto* sub = app.add_subcommand("reset", "Reset the module and wait until it is back on the bus");
    sub->footer(
        "Does what the console does three seconds after start.\n"
        "Opens the module with the module vendor identifier and the given product identifier\n"
        "directly (no search over the known modules), sends the reset request, waits for the\n"
        "module to drop off the bus (about 10 s at most) and to come back, possibly under\n"
        "another identifier (about four and a half minutes at most). Another module on\n"
        "the bus is never taken for the one that was reset.\n"
        "With --device and no --pid, the product identifier is the chosen module's.\n"
        "Prints \"Touch Stat: Enable\" on success, \"Fail to open the HID device (0xVVVV:0xPPPP)\"\n"
        "when the module cannot be opened, \"Fail to reset dev.\" when the reset failed.\n"
        "Exit status: 0 the module is back, 1 it could not be opened or reset, 2 usage error.");
    // Shared with the run callback because the option writes into it only after this function has
    // returned.
    auto product = std::make_shared<std::uint16_t>(kResetTarget.pid);
    auto* pid = add_hex_id_option(sub, "--pid", *product,
                                  "Product identifier of the module to reset, hexadecimal with or\n"
                                  "without 0x, e.g. 0x3008 (default 0x3008)");
    return [product, pid](ToolContext& ctx) {
        std::uint16_t id = *product;
        platform::HidInterface chosen;
        // The count tells a typed --pid from the default even when the values are equal, so a
        // typed 0x3008 still wins over --device. If the lookup fails, the default stays.
        if (pid->count() == 0 && !ctx.device.empty() && find_module(ctx.device, &chosen))
            id = chosen.product_id;
        return report_outcome(ctx, ops::reset_module(ctx.session, id));
    };
});

}  // namespace
}  // namespace kiv::tool
