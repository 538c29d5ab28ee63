#pragma once
// "Version InFo": the module type in Label1 and the three version strings in
// edt_boot, edt_normal and edt_update.
#include "console/ui_port.hpp"
#include "kivlib/version_str.hpp"

namespace kiv::console {

// Finds the first known module, shows its type and version strings and writes
// the outcome line; the log history is emptied afterwards. *rec (optional)
// receives the wide record. True when the strings were read.
bool version_info_command(UiPort& ui, kiv_ver_str* rec = nullptr);

}  // namespace kiv::console
