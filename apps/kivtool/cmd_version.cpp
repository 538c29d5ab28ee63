// kivtool version: the module's type and its three version strings.
#include <string>

#include "ops/versions.hpp"
#include "tool_command.hpp"

namespace kiv::tool {
namespace {

nlohmann::json text_or_null(const std::string& text) {
    return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}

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
        const auto read = ops::read_versions(ctx.session, [&](const ops::ModuleRef& module) {
            ctx.out.print_line("type: " + std::string(module.type));
        });
        const bool ok = report_outcome(ctx, read.outcome);
        if (!read.outcome.module_not_found()) {
            ctx.out.print_line("boot: " + read.value.boot);
            ctx.out.print_line("normal: " + read.value.normal);
            ctx.out.print_line("update: " + read.value.update);
        }
        ctx.result["type"] = read.outcome.module ? nlohmann::json(std::string(read.outcome.module->type))
                                                 : nlohmann::json(nullptr);
        ctx.result["boot"] = text_or_null(read.value.boot);
        ctx.result["normal"] = text_or_null(read.value.normal);
        ctx.result["update"] = text_or_null(read.value.update);
        return ok;
    };
});

}  // namespace
}  // namespace kiv::tool
