#pragma once
// Structured progress of long work (a firmware update, a mode switch), for the
// front ends' progress bars. The layer doing the work reports what it is doing
// as events; nobody has to read the log's text to know how far it got.
//
// Events go to the sink of the progress channel in force on the calling
// thread: a session's, installed with ScopedProgressChannel, else the
// process-wide one.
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

// Where one session's progress events go.
class ProgressChannel {
public:
    // Installs `sink` (empty: none) and returns the one it replaces.
    ProgressSink set_sink(ProgressSink sink);
    // Hands `event` to the installed sink, if any.
    void report(const ProgressEvent& event) const;

private:
    ProgressSink sink_;
};

// The channel in force on the calling thread: the installed one, else the process-wide one.
ProgressChannel& current_progress();
ProgressChannel& process_progress();

// Installs `channel` as the calling thread's for the guard's lifetime.
class ScopedProgressChannel {
public:
    explicit ScopedProgressChannel(ProgressChannel& channel);
    ~ScopedProgressChannel();
    ScopedProgressChannel(const ScopedProgressChannel&) = delete;
    ScopedProgressChannel& operator=(const ScopedProgressChannel&) = delete;

private:
    ProgressChannel* previous_;
};

// The channel in force: installs `sink` and returns the one it replaces.
inline ProgressSink set_progress_sink(ProgressSink sink) {
    return current_progress().set_sink(std::move(sink));
}
// The channel in force: hands `event` to its sink, if any.
inline void report_progress(const ProgressEvent& event) { current_progress().report(event); }

}  // namespace kiv
