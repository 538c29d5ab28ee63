#pragma once
// "Version InFo": the module type in Label1 and the three version strings in
// edt_boot, edt_normal and edt_update.
#include "console/ui_port.hpp"
#include "ops/session.hpp"

namespace kiv::console {

// Shows the type as soon as the module is found, then its version strings
// (emptied when they could not be read) after the outcome line; the log
// history is emptied after the outcome line. True when the strings were read.
bool version_info_command(UiPort& ui, ops::Session& session = ops::Session::process_wide());

}  // namespace kiv::console
