#include "platform/debug_output.hpp"

#include <mutex>
#include <utility>

namespace kiv::platform {

namespace {
DebugSink& sink() {
    static DebugSink instance;
    return instance;
}
// Sessions on several threads log at once; their messages reach the sink one at a time.
std::recursive_mutex& sink_lock() {
    static std::recursive_mutex lock;
    return lock;
}
}  // namespace

void debug_output(std::string_view text) {
    std::lock_guard lock(sink_lock());
    if (sink()) sink()(text);
}

void set_debug_sink(DebugSink s) {
    std::lock_guard lock(sink_lock());
    sink() = std::move(s);
}

DebugSink debug_sink() {
    std::lock_guard lock(sink_lock());
    return sink();
}

}  // namespace kiv::platform
