#pragma once
// "Suspend Mode" and "Leave Suspend": camera power through sensor register writes.
#include "console/ui_port.hpp"
#include "ops/session.hpp"

namespace kiv::console {

// Suspends the first known module's cameras one after the other and writes
// the outcome line; the log history is emptied after a failure. Writes
// already made stay made when a later one fails.
bool suspend_command(UiPort& ui, ops::Session& session = ops::Session::process_wide());
// The same, waking the cameras.
bool leave_suspend_command(UiPort& ui, ops::Session& session = ops::Session::process_wide());

}  // namespace kiv::console
