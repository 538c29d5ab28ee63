#pragma once
// The transport's inside view of the device choice (choose_device in
// transport.hpp): which interfaces it lets the transport open, and following
// the module to a new path.
#include <string>
#include <vector>

#include "platform/hid_backend.hpp"

namespace kiv::hid_internal {

// Whether a device choice is in force.
bool device_chosen();
// Whether the choice lets the interface at `path` be opened, with `interfaces`
// the present listing: any interface without a choice; with one, the chosen
// path, or once that has left the list, an interface not listed when the choice was made.
bool device_choice_allows(const std::vector<platform::HidInterface>& interfaces, const std::string& path);
// The module was opened at `path`: with a choice in force it is the chosen path from now on.
void device_choice_follow(const std::string& path);

}  // namespace kiv::hid_internal
