#pragma once
// The virtual clock with a hook run after every sleep: something happens on
// the bus, or a stop request comes, at a chosen moment of a wait.
#include <cstdint>
#include <functional>

#include "platform/clock.hpp"

namespace kiv::test {

class HookedClock final : public platform::Clock {
public:
    std::uint64_t now_ms() const override { return inner.now_ms(); }
    void sleep_ms(std::uint32_t ms) override {
        inner.sleep_ms(ms);
        if (after_sleep) after_sleep();
    }
    platform::VirtualClock inner;
    std::function<void()> after_sleep;
};

}  // namespace kiv::test
