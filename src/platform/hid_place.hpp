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

// The place of a HID device from its resolved sysfs path and its uevent
// text: the USB port path where the sysfs path names one, else the device's
// HID_PHYS (what its driver says of where it sits: a device without a USB
// port, such as one made through /dev/uhid, has only that; a USB device's
// HID_PHYS names its port too, but the sysfs path comes first). Empty when
// neither says.
std::string hid_place_of_device(std::string_view sysfs_path, std::string_view uevent);

// The place of the interface at a hidapi path: for "/dev/hidrawN" that of
// /sys/class/hidraw/hidrawN/device (above); for a libusb-style path
// ("1-1.2:1.0") the part before the colon. Empty when it cannot be told.
std::string hid_place_of_path(const std::string& path);

}  // namespace kiv::platform
