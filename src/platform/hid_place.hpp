#pragma once
// Where a HID interface sits on the USB bus, on Linux: the port path of the
// USB device its hidraw node belongs to ("1-1.2", bus 1, port 1, then port 2
// of the hub there). It names the socket, not the device, so a module that
// resets and is listed anew (under another hidraw node, another identifier)
// is found at the same place again.
#include <string>
#include <string_view>

namespace kiv::platform {

// The USB port path in a resolved sysfs device path
// ("/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.2/1-1.2:1.0/0003:1209:3008.0004"
// gives "1-1.2"): the last component that names a USB device ("B-P[.P...]").
// Empty when there is none.
std::string usb_port_in_sysfs_path(std::string_view sysfs_path);

// The place of the interface at a hidapi path: for "/dev/hidrawN" the USB
// port path of /sys/class/hidraw/hidrawN/device; for a libusb-style path
// ("1-1.2:1.0") the part before the colon. Empty when it cannot be told.
std::string hid_place_of_path(const std::string& path);

}  // namespace kiv::platform
