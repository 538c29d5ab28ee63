// The system HID backend on Linux: the calls of hidapi_calls.hpp made on the
// kernel's hidraw nodes directly, as hidapi's hidraw backend makes them (open
// with a check that the node answers for a report descriptor, the feature
// ioctls with the report number in byte 0, close), the listing from sysfs.
// hidapi itself (0.13, Debian 12's) is not used here: its listing reads a
// node that leaves while it lists as a null text and crashes on it, and its
// open, when the node's first request fails because the device is leaving
// (a module resetting), records the error in the device it has just freed.
// Both happen whenever a module leaves the bus while the program looks for
// it, which every reset makes it do.
#if defined(__linux__)

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/hid_backend.hpp"
#include "platform/hidapi_calls.hpp"
#include "platform/hidraw_nodes.hpp"

namespace kiv::platform {

namespace {

// A device is its file descriptor plus one, so that no device is 0.
int fd_of(hidapi::Device device) { return static_cast<int>(device) - 1; }

class HidrawCalls final : public hidapi::HidapiCalls {
public:
    bool init() override { return true; }

    void exit() override {}

    std::vector<hidapi::ListedDevice> enumerate() override {
        std::vector<hidapi::ListedDevice> out;
        for (HidrawNode& node : list_hidraw_nodes())
            out.push_back(
                {std::move(node.path), node.ids.vendor_id, node.ids.product_id, std::move(node.place)});
        return out;
    }

    hidapi::Device open_path(const std::string& path, int& error) override {
        error = 0;
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            error = errno;
            return hidapi::kNoDevice;
        }
        // A hidraw node answers for the size of its report descriptor; a
        // device that is leaving answers ENODEV already.
        int size = 0;
        if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0) {
            error = errno;
            ::close(fd);
            return hidapi::kNoDevice;
        }
        return static_cast<hidapi::Device>(fd) + 1;
    }

    bool device_ids(hidapi::Device device, std::uint16_t& vendor_id, std::uint16_t& product_id) override {
        // The identifiers of the device the node was opened on, whatever has
        // been made under its number since.
        hidraw_devinfo info{};
        if (::ioctl(fd_of(device), HIDIOCGRAWINFO, &info) < 0) return false;
        vendor_id = static_cast<std::uint16_t>(info.vendor);
        product_id = static_cast<std::uint16_t>(info.product);
        return true;
    }

    int send_feature_report(hidapi::Device device, const std::uint8_t* data, std::size_t len,
                            int& error) override {
        errno = 0;
        const int n = ::ioctl(fd_of(device), HIDIOCSFEATURE(len), data);
        // Read errno at once: the ioctl's error is what tells an unplugged device (ENODEV).
        error = n < 0 ? errno : 0;
        return n;
    }

    int get_feature_report(hidapi::Device device, std::uint8_t* data, std::size_t len, int& error) override {
        errno = 0;
        const int n = ::ioctl(fd_of(device), HIDIOCGFEATURE(len), data);
        error = n < 0 ? errno : 0;
        return n;
    }

    void close(hidapi::Device device) override { ::close(fd_of(device)); }
};

}  // namespace

std::unique_ptr<HidBackend> make_system_hid_backend() {
    return hidapi::make_backend(std::make_unique<HidrawCalls>());
}

}  // namespace kiv::platform

#endif
