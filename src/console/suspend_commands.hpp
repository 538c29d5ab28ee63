#pragma once
// "Suspend Mode" and "Leave Suspend": camera power through sensor register writes.
#include <cstdint>

#include "console/ui_port.hpp"

namespace kiv::console {

// How many cameras the suspend commands address: three on product 0x3002, else two.
std::uint32_t suspend_camera_count(std::uint16_t product_id);

// Finds the first known module and suspends its cameras one after the other;
// writes the outcome line. Writes already made stay made when a later one fails.
bool suspend_command(UiPort& ui);
// The same, waking the cameras.
bool leave_suspend_command(UiPort& ui);

}  // namespace kiv::console
