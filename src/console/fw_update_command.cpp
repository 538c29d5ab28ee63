#include "console/fw_update_command.hpp"

#include "console/form1.hpp"
#include "console/outcome.hpp"

namespace kiv::console {

bool fw_update_command(UiPort& ui, ops::Session& session, ops::UpdateKind kind) {
    bool chosen = true;
    const ops::Outcome outcome = ops::update_firmware(session, kind, [&](const ops::ModuleRef&) {
        auto file = ui.pick_file(open_bin_file);
        chosen = file.has_value();
        return file;
    });
    // A cancelled dialog leaves the memo and the log as they are.
    if (!chosen) return false;
    return show_outcome(ui, session, outcome, ClearLog::always);
}

void Form1::Button8Click(ops::UpdateKind kind) { fw_update_command(ui_, session_, kind); }

}  // namespace kiv::console
