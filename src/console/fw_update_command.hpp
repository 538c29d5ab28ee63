#pragma once
// The "FW Update Normal" and "FW Update Builder" buttons of the command panel.
#include <functional>
#include <string_view>

#include "console/ui_port.hpp"

namespace kiv::console {

// Finds a module, asks for the image file (open_bin_file), takes the update
// type from the caption of the button `sender` ("Normal" or "Builder") and
// runs the update; writes the outcome line. `update_returned` (optional) is
// called with the result once the update has returned, before the outcome
// line, so a front end can end its progress display there. True on success.
bool fw_update_command(UiPort& ui, std::string_view sender,
                       const std::function<void(bool ok)>& update_returned = {});

}  // namespace kiv::console
