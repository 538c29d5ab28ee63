// kivtool mode [normal|update]: the console's "Get Mode", "Set Normal" and "Set Update".
#include <memory>
#include <string>

#include "console/mode_commands.hpp"
#include "kivlib/mode_switch.hpp"
#include "terminal_ui.hpp"
#include "tool_command.hpp"

namespace kiv::tool {
namespace {

const bool registered = register_command("mode", [](CLI::App& app) -> RunCommand {
    auto* sub = app.add_subcommand("mode", "Show which firmware the module runs, or switch it");
    sub->footer(
        "Without an argument (the console's \"Get Mode\"): finds the first known module and\n"
        "prints \"Fw in Normal mode.\", \"Fw in Boot mode.\" (the update code runs) or\n"
        "\"Fw in unknow mode.\" (sic; also while the flash builder runs), or \"Fail to check\n"
        "fw mode.\" when the module does not answer. With no module found it prints the log\n"
        "that says why.\n"
        "\n"
        "With \"normal\" or \"update\" (the console's \"Set Normal\" and \"Set Update\"): sets\n"
        "the mode bit of the module's firmware header, rewrites its device information,\n"
        "resets it and waits until it is back, then checks the mode bit again. A module\n"
        "already in that mode is left alone. Modules 0x3001 and 0x3009 take the older\n"
        "switch (header reset request). Prints \"Switch the kiv to Normal mode.\" or\n"
        "\"Switch the kiv to Update mode.\" on success, \"Fail to switch to Normal mode.\" or\n"
        "\"Fail to switch to Update mode.\" otherwise.\n"
        "\n"
        "Exit status: 0 success, 1 no module or the command failed, 2 usage error.");
    auto target = std::make_shared<std::string>();
    sub->add_option("target", *target, "Mode to switch to; omit to show the current mode")
        ->check(CLI::IsMember({"normal", "update"}));
    return [target](ToolContext& ctx) {
        bool ok = false;
        ctx.form.runner().run([&] {
            if (target->empty())
                ok = console::get_mode_command(ctx.ui);
            else
                ok = console::switch_mode_command(ctx.ui, *target == "update" ? dev_mode::update : dev_mode::normal);
        });
        return ok;
    };
});

}  // namespace
}  // namespace kiv::tool
