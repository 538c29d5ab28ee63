#pragma once
// "Get Header": proves that the firmware header can be read.
#include "console/ui_port.hpp"
#include "kivlib/fw_hdr.hpp"
#include "ops/session.hpp"

namespace kiv::console {

// Reads the first known module's firmware header and writes the outcome line;
// the log history is emptied afterwards. *hdr (optional) receives the header,
// which the window itself does not show.
bool get_header_command(UiPort& ui, kiv_fw_hdr* hdr = nullptr,
                        ops::Session& session = ops::Session::process_wide());

}  // namespace kiv::console
