#pragma once
// What is on the bus, as kivtool sees it before and after a command: the
// interfaces under a known module identifier and whether they can be opened.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/hid_backend.hpp"

namespace kiv::tool {

// The interfaces under a known identifier, in listing order; false when the
// system's HID interfaces cannot be listed.
bool list_modules(std::vector<platform::HidInterface>& modules);

// Whether at least one known module is present and can be opened.
bool module_reachable();

// The listed interface at `path` (or, failing that, at that place on the bus)
// when it is a known module's; false otherwise.
bool find_module(const std::string& path, platform::HidInterface* found);

// What --device names: a path, a place, or "VID:PID" as lsusb -d takes it.
struct DeviceLookup {
    enum class Found {
        module,      // `chosen` is a module's interface
        nothing,     // no HID interface answers to it
        not_module,  // `chosen` is an interface, but of no known module
        several,     // `matches` lists every module interface that fits the identifier
        unlistable,  // the system's HID interfaces cannot be listed
    };
    Found found = Found::nothing;
    platform::HidInterface chosen{};
    std::vector<platform::HidInterface> matches{};
};
DeviceLookup look_up_device(const std::string& device);

// The module vendor's interfaces listed now (any product), each as its
// identifier and path ("1209:3008 /dev/hidraw3").
std::vector<std::string> module_vendor_interfaces();
// After a module did not come back: the interfaces of the module vendor, under
// a product none of the tables knows, that are listed now and were not in
// `before` (by identifier and path): where a lost module may have reappeared.
std::vector<platform::HidInterface> new_unknown_interfaces(const std::vector<std::string>& before);

// "1209:3008" for the interface's identifier.
std::string id_text(const platform::HidInterface& itf);

}  // namespace kiv::tool
