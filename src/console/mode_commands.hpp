#pragma once
// The mode buttons of the device panel: "Set Normal", "Set Update", "Get Mode".
#include <cstdint>

#include "console/ui_port.hpp"
#include "hid/transport.hpp"

namespace kiv::console {

// Finds the first known module and brings it into `mode` (0 normal, 1 update);
// writes the outcome line. True on success.
bool switch_mode_command(UiPort& ui, std::uint32_t mode);
// Finds the first known module and writes the line naming the mode it runs.
// True when the mode was read.
bool get_mode_command(UiPort& ui);

}  // namespace kiv::console
