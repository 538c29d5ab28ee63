#pragma once
// The hidapi calls the system HID backend makes, as one interface: starting
// and ending the library, listing the HID interfaces, opening one by its
// path, the identifiers of an open device, the feature reports and closing.
// On Linux hidraw_calls.cpp makes the same calls on the kernel's hidraw nodes
// itself (it says why hidapi is not used there); elsewhere hidapi_calls.cpp
// makes them with hidapi (it alone includes hidapi's header). Tests put a
// fake in their place. The types are plain, so that the backend's logic
// (hidapi_backend.cpp) builds and is tested on any system.
//
// hidapi keeps state for the whole process (hid_init's, the last error
// strings) and says of none of its calls that they may be made from several
// threads at once: the backend makes one call at a time (see make_backend),
// on hidraw too. There is one backend over the real calls in a process, the
// one hid_backend() makes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/hid_backend.hpp"

namespace kiv::platform::hidapi {

// An open device (hidapi's hid_device); kNoDevice for none.
using Device = std::uintptr_t;
inline constexpr Device kNoDevice = 0;

// One HID interface as hidapi lists it.
struct ListedDevice {
    std::string path;
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    // Where it sits, when the listing read it together with the identifiers
    // (one look at the device, which may be leaving meanwhile); else the
    // backend reads it from the path.
    std::optional<std::string> place;
};

class HidapiCalls {
public:
    virtual ~HidapiCalls() = default;

    // hid_init: false when the library cannot start.
    virtual bool init() = 0;
    // hid_exit.
    virtual void exit() = 0;
    // hid_enumerate(0, 0): every HID interface present, in the library's order.
    virtual std::vector<ListedDevice> enumerate() = 0;
    // hid_open_path; kNoDevice when it fails, with `error` the errno the call
    // left (0 when it set none).
    virtual Device open_path(const std::string& path, int& error) = 0;
    // The identifiers of an open device (hid_get_device_info, hidapi 0.13 and
    // later); false when the library has no such call or gives no answer.
    virtual bool device_ids(Device device, std::uint16_t& vendor_id, std::uint16_t& product_id) = 0;
    // hid_send_feature_report and hid_get_feature_report: what the call
    // returned (the bytes moved, or -1), with `error` the errno it left (0
    // when it set none).
    virtual int send_feature_report(Device device, const std::uint8_t* data, std::size_t len, int& error) = 0;
    virtual int get_feature_report(Device device, std::uint8_t* data, std::size_t len, int& error) = 0;
    // hid_close.
    virtual void close(Device device) = 0;
};

// The hidapi backend over `calls`. Every call of the backend holds its one
// lock throughout, so that one call at a time reaches `calls`, and its
// handles are kept under the same lock.
std::unique_ptr<HidBackend> make_backend(std::unique_ptr<HidapiCalls> calls);

}  // namespace kiv::platform::hidapi
