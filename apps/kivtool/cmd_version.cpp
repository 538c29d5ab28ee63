// kivtool version: the module's type and its three version strings.
#include <string>

#include "ops/versions.hpp"
#include "tool_command.hpp"

namespace kiv::tool {
namespace {

// Shows the module's type and its boot, normal and update versions, both as text lines and as
// fields of the JSON result. The type line comes from a callback given to ops::read_versions, the
// version lines follow once the outcome has been reported. text_or_null stores an empty text as
// null, so that a reader of the document can tell a missing value from a real one.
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
        const ops::Versions& v = read.value.versions;
        // Once a module was found the three lines are printed even if the read failed; an empty
        // version then leaves just its label.
        if (!read.outcome.module_not_found()) {
            ctx.out.print_line("boot: " + v.boot);
            ctx.out.print_line("normal: " + v.normal);
            ctx.out.print_line("update: " + v.update);
        }
        // These fields are set on failure too. command_document merges them last into the top
        // level of the document, where a key equal to one of its own would replace it.
        ctx.result["type"] = text_or_null(std::string(read.value.type));
        ctx.result["boot"] = text_or_null(v.boot);
        ctx.result["normal"] = text_or_null(v.normal);
        ctx.result["update"] = text_or_null(v.update);
        return ok;
    };
});

}  // namespace
}  // namespace kiv::tool
