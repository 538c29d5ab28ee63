#pragma once
// The simulated USB bus: modules and other HID interfaces in listing order,
// and the trace of everything that crossed it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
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
    // Where it sits on the bus (the USB port path of a real one): kept across
    // resets and re-listings. Empty: "sim-<position + 1>".
    std::string place;
};

struct SimBus {
    std::vector<BusDevice> devices;
    std::vector<SimModule*> modules;  // the modules of `devices`, in order
    Trace trace;
    // Bumps whenever the devices are replaced: every handle opened before is dead.
    std::uint64_t generation = 0;
    // A module that comes back on the bus is listed under a path number it
    // never had (as a system lists a re-enumerated device under a new node),
    // instead of its position.
    bool new_path_on_return = false;
    // With new_path_on_return: the new number is the lowest that no listed
    // interface has (as hidraw gives a device made anew the lowest free node),
    // which may be the old number of another module off the bus meanwhile.
    bool reuse_free_paths = false;
    // The path number each device is listed under now ("sim:<number>").
    std::vector<std::size_t> path_numbers;
    std::size_t next_path_number = 0;
    // The listing gives no place for any interface, as a system lists a
    // device that sits at no USB port (one made through /dev/uhid, say).
    bool places_unknown = false;

    // Takes `devices` as the new bus contents and numbers the modules.
    void replace(std::vector<BusDevice> devices);
    // Brings back every module whose off-bus time has passed.
    void update(std::uint64_t now_ms);
    // The lowest path number no listed device but `returning` has.
    std::size_t lowest_free_path_number(std::size_t returning) const;
    // The place of the device at `position`.
    std::string place_of(std::size_t position) const;
};

}  // namespace kiv::sim
