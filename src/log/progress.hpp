#pragma once
// Structured progress of long work (a firmware update, a mode switch), for the
// front ends' progress bars. The layer doing the work reports what it is doing
// as events; nobody has to read the log's text to know how far it got.
#include <cstdint>
#include <functional>

namespace kiv {

struct ProgressEvent {
    enum class Kind {
        step,   // a new step began; `step` is the work's own step number
        chunk,  // chunk `done` of `total` of a write went out
        tick,   // one more round of a wait (the module restarting, busy)
    };
    Kind kind = Kind::tick;
    int step = 0;
    std::uint32_t done = 0;
    std::uint32_t total = 0;
};

using ProgressSink = std::function<void(const ProgressEvent&)>;

// Installs `sink` (empty: none) and returns the one it replaces.
ProgressSink set_progress_sink(ProgressSink sink);
// Hands `event` to the installed sink, if any.
void report_progress(const ProgressEvent& event);

}  // namespace kiv
