#pragma once
// What is on the bus, as kivtool sees it before and after a command: the
// interfaces under a known module identifier and whether they can be opened.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/hid_backend.hpp"

namespace kiv::tool {

// The interfaces under a known identifier, in listing order; false when the
// system's HID interfaces cannot be listed.
bool list_modules(std::vector<platform::HidInterface>& modules);

// Whether at least one known module is present and can be opened.
bool module_reachable();

// The listed interface at `path` (or, failing that, at that place on the bus)
// when it is a known module's; false otherwise.
bool find_module(const std::string& path, platform::HidInterface* found);

}  // namespace kiv::tool
