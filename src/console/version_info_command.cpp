#include "console/version_info_command.hpp"

#include "console/outcome.hpp"
#include "ops/versions.hpp"

namespace kiv::console {

bool version_info_command(UiPort& ui, ops::Session& session) {
    const auto read = ops::read_versions(
        session, [&](const ops::ModuleRef& module) { ui.set_text("Label1", module.type); });
    show_outcome(ui, session, read.outcome, ClearLog::always);
    if (read.outcome.module_not_found()) return false;
    // A failed read leaves the strings empty: the boxes are emptied rather
    // than showing strings that were never read.
    ui.set_text("edt_boot", read.value.versions.boot);
    ui.set_text("edt_normal", read.value.versions.normal);
    ui.set_text("edt_update", read.value.versions.update);
    return read.ok();
}

}  // namespace kiv::console
