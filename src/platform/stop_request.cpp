#include "platform/stop_request.hpp"

#include <atomic>

namespace kiv::platform {

namespace {
std::atomic<int> g_level{0};
static_assert(std::atomic<int>::is_always_lock_free, "request_stop runs in signal handlers");
}  // namespace

void request_stop() {
    int level = g_level.load();
    while (level < static_cast<int>(StopLevel::abort) && !g_level.compare_exchange_weak(level, level + 1)) {
    }
}

StopLevel stop_level() { return static_cast<StopLevel>(g_level.load()); }

void clear_stop() { g_level.store(0); }

}  // namespace kiv::platform
