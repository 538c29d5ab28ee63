/*
 * Keeps one process-wide stop request and, for each thread, a pointer to its session's request;
 * stop_level() takes the higher of the two unless the thread has set requests aside. The scoped
 * guards put back what they found, so they must end in reverse order on the thread that made them.
 */
#include "platform/stop_request.hpp"

#include <algorithm>

namespace kiv::platform {

namespace {
static_assert(std::atomic<int>::is_always_lock_free, "request_stop runs in signal handlers");
// Constant-initialised: a signal handler may be the first to touch it.
constinit StopRequest g_process_stop;
thread_local StopRequest* t_current_stop = nullptr;
}  // namespace

void StopRequest::request() {
    int level = level_.load();
    // A failed exchange reloads `level`, so two simultaneous requests both count, and the bound is
    // tested again before each try.
    while (level < static_cast<int>(StopLevel::abort) && !level_.compare_exchange_weak(level, level + 1)) {
    }
}

StopRequest& process_stop_request() { return g_process_stop; }

StopRequest& current_stop_request() { return t_current_stop ? *t_current_stop : g_process_stop; }

ScopedStopRequest::ScopedStopRequest(StopRequest& request) : previous_(t_current_stop) {
    t_current_stop = &request;
}
ScopedStopRequest::~ScopedStopRequest() { t_current_stop = previous_; }

void request_stop() { g_process_stop.request(); }

namespace {
// A count instead of a flag, so that an inner guard's end does not cancel an outer one.
thread_local int t_set_aside = 0;
}

StopLevel stop_level() {
    if (t_set_aside > 0) return StopLevel::none;
    return std::max(g_process_stop.level(), current_stop_request().level());
}

StopRequestsSetAside::StopRequestsSetAside() { ++t_set_aside; }
StopRequestsSetAside::~StopRequestsSetAside() { --t_set_aside; }

void clear_stop() {
    g_process_stop.clear();
    current_stop_request().clear();
}

}  // namespace kiv::platform
