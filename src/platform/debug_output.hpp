#pragma once
// The counterpart of the debugger output: where every log message also goes.
// Nowhere by default; a front end points it at stderr (verbose) or a file.
#include <functional>
#include <string_view>

namespace kiv::platform {

using DebugSink = std::function<void(std::string_view)>;

// Safe from several threads at once: the sink gets one message at a time.
void debug_output(std::string_view text);
// Replaces the sink; an empty function discards the output.
void set_debug_sink(DebugSink sink);
// The sink in force, so an observer can pass the output on to it.
DebugSink debug_sink();

}  // namespace kiv::platform
