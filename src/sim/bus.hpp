#pragma once
// The simulated USB bus: modules and other HID interfaces in listing order,
// and the trace of everything that crossed it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/module.hpp"
#include "sim/trace.hpp"

namespace kiv::sim {

// A HID interface that is not a module (a keyboard, a mouse) or an inactive one.
struct ForeignInterface {
    UsbId id;
    std::uint32_t flags = 1;  // bit 0: active
    friend bool operator==(const ForeignInterface&, const ForeignInterface&) = default;
};

// One entry of the listing: a module or a foreign interface.
struct BusDevice {
    std::unique_ptr<SimModule> module;  // null for a foreign interface
    ForeignInterface foreign;
};

struct SimBus {
    std::vector<BusDevice> devices;
    std::vector<SimModule*> modules;  // the modules of `devices`, in order
    Trace trace;
    // Bumps whenever the devices are replaced: every handle opened before is dead.
    std::uint64_t generation = 0;

    // Takes `devices` as the new bus contents and numbers the modules.
    void replace(std::vector<BusDevice> devices);
    // Brings back every module whose off-bus time has passed.
    void update(std::uint64_t now_ms);
};

}  // namespace kiv::sim
