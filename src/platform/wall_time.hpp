#pragma once
// The date and time of day, for names of files that say when they were made.
// Waits never use it: they go through the clock (clock.hpp).
#include <optional>
#include <string>

namespace kiv::platform {

// The local time as "YYYYMMDD-hhmmss".
std::string local_timestamp();
// Fixes what local_timestamp() answers (tests); nullopt restores the real time.
void set_local_timestamp(std::optional<std::string> fixed);

}  // namespace kiv::platform
