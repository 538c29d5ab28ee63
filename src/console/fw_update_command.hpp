#pragma once
// The "FW Update Normal" and "FW Update Builder" buttons of the command panel.
#include "console/ui_port.hpp"
#include "ops/firmware_update.hpp"
#include "ops/session.hpp"

namespace kiv::console {

// Runs the firmware update of `kind` on the console's session: once the
// module is found, the image file is asked for (open_bin_file); a cancelled
// dialog ends the command with no outcome line. Otherwise the outcome line
// goes into the main memo and the log history is emptied. True on success.
bool fw_update_command(UiPort& ui, ops::Session& session, ops::UpdateKind kind);

}  // namespace kiv::console
