#pragma once
// SIGINT and SIGTERM in kivtool (Ctrl+C and Ctrl+Break on Windows). During
// work that must not be cut in the middle (a firmware update, a mode switch)
// the first signal says what state the module would be left in and asks the
// work to stop at its next safe point; a second one aborts it with a warning.
// At any other time a signal aborts the command at once. Either way the
// command unwinds as a failure, so the program still ends normally (and saves
// --sim-state). A third signal ends the program as the system would.
namespace kiv::tool {

void install_interrupt_handlers();

// What the first and the second signal print during the work now running
// (each a whole line, static text); null for both when nothing needs a safe stop.
void set_interrupt_texts(const char* first, const char* second);

// Several modules worked on at once: `first` and `second` stand for the whole
// run (each module's work stops at its own next safe point), and what each
// module's work sets meanwhile is not taken. Null unpins.
void pin_interrupt_texts(const char* first, const char* second);

// Whether a signal came since the program started.
bool interrupted();

// The number of the first signal that came (SIGINT, SIGTERM; SIGBREAK for
// Ctrl+Break on Windows), 0 when none came.
int interrupt_signal();

}  // namespace kiv::tool
