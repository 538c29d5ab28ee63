// The system HID backend on the systems other than Windows and Linux
// (macOS): the calls of hidapi_calls.hpp made with hidapi. Linux has its own
// (hidraw_calls.cpp says why).
#if !defined(_WIN32) && !defined(__linux__)

#include <hidapi/hidapi.h>

#include <cerrno>

#include "platform/hid_backend.hpp"
#include "platform/hidapi_calls.hpp"

namespace kiv::platform {

namespace {

hid_device* device_of(hidapi::Device device) { return reinterpret_cast<hid_device*>(device); }

class SystemCalls final : public hidapi::HidapiCalls {
public:
    bool init() override { return hid_init() == 0; }

    void exit() override { hid_exit(); }

    std::vector<hidapi::ListedDevice> enumerate() override {
        std::vector<hidapi::ListedDevice> out;
        hid_device_info* list = hid_enumerate(0, 0);
        for (hid_device_info* d = list; d; d = d->next)
            out.push_back({d->path ? d->path : "", d->vendor_id, d->product_id});
        hid_free_enumeration(list);
        return out;
    }

    hidapi::Device open_path(const std::string& path, int& error) override {
        // errno cleared first: a failure that sets none must not report an
        // earlier call's error.
        errno = 0;
        hid_device* dev = hid_open_path(path.c_str());
        error = dev ? 0 : errno;
        return reinterpret_cast<hidapi::Device>(dev);
    }

    bool device_ids(hidapi::Device device, std::uint16_t& vendor_id, std::uint16_t& product_id) override {
#if defined(HID_API_VERSION) && HID_API_VERSION >= HID_API_MAKE_VERSION(0, 13, 0)
        if (hid_device_info* info = hid_get_device_info(device_of(device))) {
            vendor_id = info->vendor_id;
            product_id = info->product_id;
            return true;
        }
#else
        (void)device;
        (void)vendor_id;
        (void)product_id;
#endif
        return false;
    }

    int send_feature_report(hidapi::Device device, const std::uint8_t* data, std::size_t len,
                            int& error) override {
        errno = 0;
        const int n = hid_send_feature_report(device_of(device), data, len);
        // Read errno at once: the ioctl's error is what tells an unplugged device (ENODEV).
        error = errno;
        return n;
    }

    int get_feature_report(hidapi::Device device, std::uint8_t* data, std::size_t len, int& error) override {
        errno = 0;
        const int n = hid_get_feature_report(device_of(device), data, len);
        error = errno;
        return n;
    }

    void close(hidapi::Device device) override { hid_close(device_of(device)); }
};

}  // namespace

std::unique_ptr<HidBackend> make_system_hid_backend() {
    return hidapi::make_backend(std::make_unique<SystemCalls>());
}

}  // namespace kiv::platform

#endif
