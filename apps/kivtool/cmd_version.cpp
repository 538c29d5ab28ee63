// kivtool version: the console's "Version InFo".
#include "console/version_info_command.hpp"
#include "terminal_ui.hpp"
#include "tool_command.hpp"

namespace kiv::tool {
namespace {

const bool version_registered = register_command("version", [](CLI::App& app) -> RunCommand {
    auto* sub = app.add_subcommand("version", "Show the module type and its three firmware version strings");
    sub->footer(
        "Finds the first known module (or the --device one), shows its type by product\n"
        "identifier as \"type: TYPE\" (\"Error!\" for a product without a type), then reads\n"
        "the version-string record (either record form) and shows the boot, normal and\n"
        "update code versions as \"boot: ...\", \"normal: ...\" and \"update: ...\".\n"
        "Prints \"Get version string done.\" or \"Fail to get version string.\";\n"
        "\"Fail to Get Version String.\" when no module is found.");
    return [](ToolContext& ctx) {
        bool ok = false;
        ctx.form.runner().run([&] { ok = console::version_info_command(ctx.ui); });
        for (const char* control : {"Label1", "edt_boot", "edt_normal", "edt_update"}) {
            const std::string text = ctx.ui.text(control);
            ctx.result[std::string(TerminalUi::word_for(control))] =
                text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
        }
        return ok;
    };
});

}  // namespace
}  // namespace kiv::tool
