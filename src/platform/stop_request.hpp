#pragma once
// A request from outside the program (SIGINT, SIGTERM) to stop long work.
// The first request asks the work to end at its next safe point; a second one
// aborts it: every exchange with the module fails from then on, so the work
// unwinds as a failure and the program can still say where it left the module.
namespace kiv::platform {

enum class StopLevel { none, at_safe_point, abort };

// Raises the level by one (at most to abort); safe to call from a signal handler.
void request_stop();
StopLevel stop_level();
// Back to none (a new piece of work, a test).
void clear_stop();

}  // namespace kiv::platform
