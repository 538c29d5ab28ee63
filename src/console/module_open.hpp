#pragma once
// How a command opens the module: the first known module, or the command's
// failure line in the main memo and an emptied log when there is none.
#include "console/ui_port.hpp"
#include "hid/transport.hpp"

namespace kiv::console {

// The open module (its identifiers in *id when given), or kInvalidHandle after
// writing `failure_line` and clearing the log.
kiv_handle open_module_or_fail(UiPort& ui, const char* failure_line, kiv_dev_id* id = nullptr);

}  // namespace kiv::console
