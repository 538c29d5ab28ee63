#pragma once
// Resetting a module and waiting until it is back on the bus.
#include <cstdint>

#include "hid/module_catalogue.hpp"
#include "ops/outcome.hpp"
#include "ops/session.hpp"

namespace kiv::ops {

// Opens the module (module vendor, `product`) directly, without searching the
// known modules, resets it and waits for it to drop off the bus and come back,
// possibly under another identifier (the outcome's module says where it is
// then). Console lines: "Touch Stat: Enable\n"; "Fail to open the HID device
// (0xVVVV:0xPPPP)\n" when it does not open; "Fail to reset dev.\n".
Outcome reset_module(Session& session, std::uint16_t product = kResetTarget.pid);

}  // namespace kiv::ops
