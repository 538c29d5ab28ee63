#pragma once
// Outcome lines: the one line each command leaves in its window's memo. They go
// straight into the memo, neither into the log history nor to the debug output,
// and cost no pause.
#include "console/ui_port.hpp"
#include "ops/outcome.hpp"
#include "ops/session.hpp"

namespace kiv::console {

// Formats one outcome line and appends it to the main memo.
void write_outcome(UiPort& ui, const char* format, ...) __attribute__((format(printf, 2, 3)));

// When a command empties the log history after its outcome line.
enum class ClearLog {
    never,
    always,
    on_failure,    // whenever it failed, no module found included
    when_not_run,  // when it failed before the module could run it (a test that ran and failed keeps the log)
    when_not_found  // only when no module was found
};

// Shows an operation's outcome as the console does: its lines in the main
// memo, then the session's log history emptied as `clear` says. Returns whether it succeeded.
bool show_outcome(UiPort& ui, ops::Session& session, const ops::Outcome& outcome, ClearLog clear);

}  // namespace kiv::console
