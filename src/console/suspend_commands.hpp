#pragma once
// "Suspend Mode" and "Leave Suspend": camera power through sensor register writes.
#include <cstdint>

#include "console/ui_port.hpp"

namespace kiv::console {

// Finds the first known module and suspends its cameras one after the other;
// writes the outcome line. Writes already made stay made when a later one fails.
bool suspend_command(UiPort& ui);
// The same, waking the cameras.
bool leave_suspend_command(UiPort& ui);

}  // namespace kiv::console
