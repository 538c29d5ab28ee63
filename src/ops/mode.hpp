#pragma once
// Which firmware the module runs, and switching it between its normal and its update code.
#include "ops/outcome.hpp"
#include "ops/session.hpp"

namespace kiv::ops {

// Finds the first known module (or the chosen one) and reads the mode it runs
// (the modules of the older mode path: their header's mode bit). Console
// lines: "Fw in Normal mode.\r\n", "Fw in Boot mode.\r\n" (the update code),
// "Fw in unknow mode.\r\n" (sic; the flash builder too), "Fail to check fw
// mode.\r\n"; when no module is found, the session's log so far, which ends
// with the search's own line.
Result<FirmwareMode> read_mode(Session& session);

enum class ModeTarget { normal, update };

// Finds the first known module (or the chosen one) and brings it into
// `target`: a module there already is left alone; otherwise its header's mode
// bit is rewritten, it is reset and found again (the outcome's module says
// where) and its mode checked. The modules of the older mode path take the
// older switch. Console lines: "Switch the kiv to Normal mode.\r\n" or
// "Switch the kiv to Update mode.\r\n"; "Fail to switch to Normal mode.\r\n"
// or "Fail to switch to Update mode.\r\n", also when no module is found.
Outcome switch_mode(Session& session, ModeTarget target);

}  // namespace kiv::ops
