#pragma once
// What kivtool says about the module around a firmware update: what a stop
// request would leave (by the step the update has reached), and after an
// interrupted or failed update, in which mode the module was left and what
// to run next.
#include <optional>
#include <string>

#include "ops/outcome.hpp"

namespace kiv::tool {

struct StopTexts {
    const char* first;   // the first signal: what a stop at the next safe point leaves
    const char* second;  // the second: what aborting at once leaves
};
// For the last UpdateStep reported (0 before any).
StopTexts stop_texts(int last_step);

// What the update's outcome says of where the module was left (its mode as
// the module answered, none when it could not be asked) and what to run
// next; `again` is the command that repeats the update, `stopped` whether a
// signal stopped it; `options` ("--device X ") go into every command named.
std::string left_in_text(const std::optional<ops::FirmwareMode>& left_in, const std::string& again,
                         bool stopped, const std::string& options);

// The one command to run next after an update left the module as `left_in` says.
std::string next_command_after(const std::optional<ops::FirmwareMode>& left_in, const std::string& again,
                               const std::string& options);

}  // namespace kiv::tool
