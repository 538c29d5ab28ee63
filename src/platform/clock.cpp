/*
 * Provides one replaceable time source: clock() returns the installed clock, or a system clock
 * built on first use while the pointer is null. The virtual clock turns waiting into arithmetic
 * under a mutex. Waits made through sleep_rest_of follow whichever clock is installed.
 */
#include "platform/clock.hpp"

#include <atomic>
#include <chrono>
#include <thread>

namespace kiv::platform {

std::uint64_t SystemClock::now_ms() const {
    using namespace std::chrono;
    // Steady time does not jump when the wall clock is set, so differences between readings stay
    // meaningful.
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SystemClock::sleep_ms(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::uint64_t VirtualClock::now_ms() const {
    std::lock_guard lock(lock_);
    return now_;
}

// Returns without waiting. Two sleeps of 50 and one of 20 add 120 ms, 3 sleeps, and 2 under the
// key 50.
void VirtualClock::sleep_ms(std::uint32_t ms) {
    std::lock_guard lock(lock_);
    now_ += ms;
    total_slept_ += ms;
    ++sleep_count_;
    ++by_duration_[ms];
}

void VirtualClock::advance(std::uint64_t ms) {
    std::lock_guard lock(lock_);
    now_ += ms;
}

std::uint64_t VirtualClock::total_slept_ms() const {
    std::lock_guard lock(lock_);
    return total_slept_;
}

std::uint64_t VirtualClock::sleep_count() const {
    std::lock_guard lock(lock_);
    return sleep_count_;
}

std::uint64_t VirtualClock::sleep_count(std::uint32_t ms) const {
    std::lock_guard lock(lock_);
    auto it = by_duration_.find(ms);
    return it == by_duration_.end() ? 0 : it->second;
}

namespace {
SystemClock& system_clock() {
    static SystemClock instance;
    return instance;
}
std::atomic<Clock*> current{nullptr};
}  // namespace

Clock& clock() {
    Clock* c = current.load();
    return c ? *c : system_clock();
}
void set_clock(Clock* c) { current.store(c); }

void sleep_rest_of(std::uint64_t since_ms, std::uint32_t period_ms) {
    // Unsigned: a since_ms ahead of the clock wraps to a huge value, so nothing is slept. With
    // since_ms 1000, now 1030 and period 50, 20 ms are slept.
    const std::uint64_t elapsed = clock().now_ms() - since_ms;
    if (elapsed < period_ms) sleep_ms(static_cast<std::uint32_t>(period_ms - elapsed));
}

}  // namespace kiv::platform
