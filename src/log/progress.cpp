/*
 * Delivers progress events synchronously to at most one sink per channel, and picks the channel
 * through a thread-local pointer that scoped guards save and restore.
 */
#include "log/progress.hpp"

#include <utility>

namespace kiv {

namespace {
thread_local ProgressChannel* t_current_progress = nullptr;
}  // namespace

ProgressSink ProgressChannel::set_sink(ProgressSink sink) { return std::exchange(sink_, std::move(sink)); }

void ProgressChannel::report(const ProgressEvent& event) const {
    // Without a sink the event is dropped; calling an empty std::function would throw.
    if (sink_) sink_(event);
}

ProgressChannel& process_progress() {
    static ProgressChannel channel;
    return channel;
}

ProgressChannel& current_progress() { return t_current_progress ? *t_current_progress : process_progress(); }

ScopedProgressChannel::ScopedProgressChannel(ProgressChannel& channel) : previous_(t_current_progress) {
    t_current_progress = &channel;
}
ScopedProgressChannel::~ScopedProgressChannel() { t_current_progress = previous_; }

}  // namespace kiv
