#pragma once
// Outcome lines: the one line each command leaves in its window's memo. They go
// straight into the memo, neither into the log history nor to the debug output,
// and cost no pause.
#include "console/ui_port.hpp"

namespace kiv::console {

// Formats one outcome line and appends it to the main memo.
void write_outcome(UiPort& ui, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace kiv::console
