#pragma once
// A lingering console is stopped from outside (SIGTERM, or Ctrl+C in a shell).
// Turning those signals into a normal end of the event loop lets the program
// finish as when its window closes: the simulated modules are saved.
namespace kiv::gui {

// Call once, after the application object exists and before the event loop runs.
void quit_on_stop_signals();

// The signal that ended the event loop (SIGINT, SIGTERM); 0 when none did.
int stop_signal();

}  // namespace kiv::gui
