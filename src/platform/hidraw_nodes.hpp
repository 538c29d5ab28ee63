#pragma once
// The kernel's hidraw nodes as sysfs describes them (Linux): each node's
// device and its identifiers, read from /sys/class/hidraw/NODE/device/uevent.
// The system HID backend lists the interfaces this way rather than through
// hidapi's listing, which reads a node that leaves while it lists (a module
// that resets at that moment) as a null text and crashes on it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::platform {

// The value of `key` in a uevent text ("KEY=value" lines); nullopt when absent.
std::optional<std::string> uevent_value(std::string_view uevent, std::string_view key);

struct HidIds {
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
};
// The identifiers in a HID device's uevent text (HID_ID=BBBB:VVVVVVVV:PPPPPPPP,
// hexadecimal); nullopt when it has none or they do not read as such.
std::optional<HidIds> hid_ids_in_uevent(std::string_view uevent);

struct HidrawNode {
    std::string path;  // "/dev/hidraw3"
    HidIds ids;
    std::string place;  // platform/hid_place.hpp; empty when the device says none
};
// The nodes listed under `sysfs_class` (the kernel's /sys/class/hidraw), in
// the order of their devices' sysfs paths, each node's identifiers and place
// from one reading of its device (a device that leaves meanwhile must not be
// listed with the one and without the other); a node that is gone, or whose
// device says no identifiers, by the time it is read is left out.
std::vector<HidrawNode> list_hidraw_nodes(const std::filesystem::path& sysfs_class = "/sys/class/hidraw");

}  // namespace kiv::platform
