#include "log/progress.hpp"

#include <utility>

namespace kiv {

namespace {
ProgressSink& sink() {
    static ProgressSink installed;
    return installed;
}
}  // namespace

ProgressSink set_progress_sink(ProgressSink next) { return std::exchange(sink(), std::move(next)); }

void report_progress(const ProgressEvent& event) {
    if (sink()) sink()(event);
}

}  // namespace kiv
