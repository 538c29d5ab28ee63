#include "platform/hid_place.hpp"

#include "platform/hidraw_nodes.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace kiv::platform {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "B-P" or "B-P.P...": a bus number, a dash, then port numbers joined by dots.
bool names_usb_device(std::string_view name) {
    // "1-1.2" passes; "usb1" has no dash, "1-1.2:1.0" stops at the colon and "1-1." ends without a
    // digit.
    const std::size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == name.size()) return false;
    for (std::size_t i = 0; i < dash; ++i)
        if (!is_digit(name[i])) return false;
    bool digit_before = false;
    for (std::size_t i = dash + 1; i < name.size(); ++i) {
        if (is_digit(name[i])) {
            digit_before = true;
        } else if (name[i] == '.' && digit_before) {
            digit_before = false;
        } else {
            return false;
        }
    }
    return digit_before;
}

}  // namespace

std::string usb_port_in_sysfs_path(std::string_view sysfs_path) {
    std::string_view best;
    std::size_t start = 0;
    while (start <= sysfs_path.size()) {
        std::size_t end = sysfs_path.find('/', start);
        if (end == std::string_view::npos) end = sysfs_path.size();
        const std::string_view part = sysfs_path.substr(start, end - start);
        // A later match replaces an earlier one, so the hub "1-1" gives way to the device "1-1.2"
        // behind it.
        if (names_usb_device(part)) best = part;
        start = end + 1;
    }
    return std::string(best);
}

std::string hid_place_of_device(std::string_view sysfs_path, std::string_view uevent) {
    std::string place = usb_port_in_sysfs_path(sysfs_path);
    if (!place.empty()) return place;
    return uevent_value(uevent, "HID_PHYS").value_or(std::string());
}

std::string hid_place_of_path(const std::string& path) {
    constexpr std::string_view kHidraw = "/dev/hidraw";
    if (path.compare(0, kHidraw.size(), kHidraw) == 0) {
        const std::string node = path.substr(std::string_view("/dev/").size());
        if (node.find('/') != std::string::npos) return {};
        std::error_code ec;
        const std::string device_dir = "/sys/class/hidraw/" + node + "/device";
        const auto device = std::filesystem::canonical(device_dir, ec);
        if (ec) return {};
        std::ostringstream uevent;
        uevent << std::ifstream(device_dir + "/uevent").rdbuf();
        return hid_place_of_device(device.generic_string(), uevent.str());
    }
    // hidapi over libusb names an interface "bus-ports:config.interface".
    const std::size_t colon = path.find(':');
    if (colon != std::string::npos && names_usb_device(std::string_view(path).substr(0, colon)))
        return path.substr(0, colon);
    return {};
}

}  // namespace kiv::platform
