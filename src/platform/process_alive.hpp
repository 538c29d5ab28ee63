#pragma once
// Whether a process runs: a lock file names the process that holds it, and a
// name left behind by one that has ended names nobody.
#include <cstdint>

namespace kiv::platform {

// True when a process with the system's process id `id` runs now (one of
// another user counts too).
bool process_runs(std::uint64_t id);

}  // namespace kiv::platform
