#pragma once
// Every wait of the program goes through the clock in force, so that tests can
// run on virtual time and still see how long the product waited.
#include <cstdint>
#include <map>
#include <mutex>

namespace kiv::platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint64_t now_ms() const = 0;
    virtual void sleep_ms(std::uint32_t ms) = 0;
};

class SystemClock final : public Clock {
public:
    std::uint64_t now_ms() const override;
    void sleep_ms(std::uint32_t ms) override;
};

// Time moves only when someone sleeps (or a test advances it); every sleep is
// counted. Several threads may sleep on it at once: each sleep moves the time
// on by its own length.
class VirtualClock final : public Clock {
public:
    std::uint64_t now_ms() const override;
    void sleep_ms(std::uint32_t ms) override;
    void advance(std::uint64_t ms);

    std::uint64_t total_slept_ms() const;
    std::uint64_t sleep_count() const;
    // How many sleeps of exactly `ms` were made.
    std::uint64_t sleep_count(std::uint32_t ms) const;

private:
    mutable std::mutex lock_;
    std::uint64_t now_ = 0;
    std::uint64_t total_slept_ = 0;
    std::uint64_t sleep_count_ = 0;
    std::map<std::uint32_t, std::uint64_t> by_duration_;
};

// The clock in force: the system clock unless one was installed.
Clock& clock();
// Installs `c` (not owned); nullptr restores the system clock.
void set_clock(Clock* c);
inline void sleep_ms(std::uint32_t ms) { clock().sleep_ms(ms); }
// Sleeps whatever is left of `period_ms` since `since_ms` on the clock in force
// (nothing when that much time has passed already).
void sleep_rest_of(std::uint64_t since_ms, std::uint32_t period_ms);

// Installs a clock for the lifetime of the guard.
class ScopedClock {
public:
    explicit ScopedClock(Clock& c) : previous_(&clock()) { set_clock(&c); }
    ~ScopedClock() { set_clock(previous_); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

}  // namespace kiv::platform
