#pragma once
// The Reset command: the one the start-up timer runs.
#include <cstdint>

#include "console/ui_port.hpp"
#include "hid/module_catalogue.hpp"
#include "ops/session.hpp"

namespace kiv::console {

inline constexpr std::uint16_t kResetProductId = kResetTarget.pid;

// Resets the module (module vendor, `product`), opened directly, and waits for
// it to come back. On success writes "Touch Stat: Enable" and closes the main
// window; otherwise writes the failure line and leaves the window as it is.
bool reset_command(UiPort& ui, std::uint16_t product, ops::Session& session = ops::Session::process_wide());

}  // namespace kiv::console
