#pragma once
// A lingering console is stopped from outside (SIGTERM, or Ctrl+C in a shell).
// Turning those signals into a normal end of the event loop lets the program
// finish as when its window closes: the simulated modules are saved.
namespace kiv::gui {

// Call once, after the application object exists.
void quit_on_stop_signals();

}  // namespace kiv::gui
