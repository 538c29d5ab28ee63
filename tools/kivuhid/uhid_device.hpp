#pragma once
// One HID device made through the kernel's /dev/uhid: to the kernel's HID
// stack (hidraw, and whatever sits on it) it is a device like any other, and
// the feature report requests of its users come back here to be answered.
// Closing it destroys the device, as an unplug would.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kiv::uhid {

struct DeviceIdentity {
    std::string name;  // the product name the kernel shows
    std::string phys;  // where it sits (HID_PHYS): kept across the module's resets
    std::string uniq;  // its serial number (HID_UNIQ)
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
};

// A request from the kernel for the device.
struct Request {
    enum class Kind { none, get_report, set_report, other };
    Kind kind = Kind::none;
    std::uint32_t id = 0;            // the kernel's number for the request, given back in the reply
    std::uint8_t report_number = 0;  // byte 0 of the caller's buffer
    bool feature = false;            // a feature report (the others are refused)
    std::vector<std::uint8_t> data;  // set_report: the caller's whole buffer, report number included
};

class UhidDevice {
public:
    // Creates the device; null and *error set when /dev/uhid refuses.
    static std::unique_ptr<UhidDevice> create(const DeviceIdentity& identity,
                                              std::span<const std::uint8_t> descriptor, std::string* error);
    ~UhidDevice();
    UhidDevice(const UhidDevice&) = delete;
    UhidDevice& operator=(const UhidDevice&) = delete;

    const DeviceIdentity& identity() const { return identity_; }
    // For poll(): readable when a request waits.
    int fd() const { return fd_; }
    // Reads the next event; false and *error set when the read fails.
    bool read_request(Request& request, std::string* error);
    // Answers a get with `data` (report number in byte 0; the caller receives
    // at most what it asked for), or with a failure when `failed`.
    bool reply_get(std::uint32_t id, bool failed, std::span<const std::uint8_t> data);
    bool reply_set(std::uint32_t id, bool failed);

    // The hidraw node the kernel made for it ("/dev/hidraw3"), once it has; empty before.
    std::string hidraw_node() const;

private:
    UhidDevice(int fd, DeviceIdentity identity) : fd_(fd), identity_(std::move(identity)) {}
    int fd_ = -1;
    DeviceIdentity identity_;
};

// Whether /dev/uhid can be opened here (the kernel has uhid and we may use it).
bool uhid_available(std::string* why);

}  // namespace kiv::uhid
