#pragma once
// The mode buttons of the device panel: "Set Normal", "Set Update", "Get Mode".
#include "console/ui_port.hpp"
#include "ops/mode.hpp"
#include "ops/session.hpp"

namespace kiv::console {

// Brings the first known module into `target` and writes the outcome line; the
// log history is emptied after a failure. True on success.
bool switch_mode_command(UiPort& ui, ops::ModeTarget target,
                         ops::Session& session = ops::Session::process_wide());
// Writes the line naming the mode the first known module runs; without a
// module, the log so far, which is then emptied. True when the mode was read.
bool get_mode_command(UiPort& ui, ops::Session& session = ops::Session::process_wide());

}  // namespace kiv::console
