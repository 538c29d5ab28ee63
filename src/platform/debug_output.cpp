#include "platform/debug_output.hpp"

#include <utility>

namespace kiv::platform {

namespace {
DebugSink& sink() {
    static DebugSink instance;
    return instance;
}
}  // namespace

void debug_output(std::string_view text) {
    if (sink()) sink()(text);
}

void set_debug_sink(DebugSink s) { sink() = std::move(s); }

DebugSink debug_sink() { return sink(); }

}  // namespace kiv::platform
