// The system HID backend on Linux and macOS, over hidapi (hidraw on Linux).
#if !defined(_WIN32)

#include <hidapi/hidapi.h>

#include <cerrno>
#include <map>

#include "platform/feature_read.hpp"
#include "platform/hid_backend.hpp"
#include "platform/hid_place.hpp"

namespace kiv::platform {

namespace {

// The last error of the calling thread: modules worked on at once on several
// threads each see their own.
thread_local HidError t_hidapi_error;

class HidapiBackend final : public HidBackend {
public:
    HidapiBackend() { initialised_ = hid_init() == 0; }
    ~HidapiBackend() override {
        for (auto& [h, dev] : open_) hid_close(dev);
        if (initialised_) hid_exit();
    }

    bool enumerate(std::vector<HidInterface>& out) override {
        out.clear();
        if (!initialised_) {
            set_error(ENOSYS);
            return false;
        }
        errno = 0;
        hid_device_info* list = hid_enumerate(0, 0);
        // An empty list is not a failure: hidapi returns null for "nothing there" too.
        for (hid_device_info* d = list; d; d = d->next) {
            HidInterface i;
            i.path = d->path ? d->path : "";
            i.vendor_id = d->vendor_id;
            i.product_id = d->product_id;
            i.place = hid_place_of_path(i.path);
            out.push_back(std::move(i));
        }
        hid_free_enumeration(list);
        return true;
    }

    hid_handle open(const std::string& path) override {
        hid_device* dev = hid_open_path(path.c_str());
        if (!dev) {
            set_error(errno ? errno : EACCES);
            return kInvalidHandle;
        }
        hid_handle h = next_++;
        open_[h] = dev;
        attributes_[h] = path;
        return h;
    }

    bool get_attributes(hid_handle h, std::uint16_t& vendor_id, std::uint16_t& product_id) override {
        hid_device* dev = find(h);
        if (!dev) return false;
#if defined(HID_API_VERSION) && HID_API_VERSION >= HID_API_MAKE_VERSION(0, 13, 0)
        if (hid_device_info* info = hid_get_device_info(dev)) {
            vendor_id = info->vendor_id;
            product_id = info->product_id;
            return true;
        }
#endif
        // Older hidapi has no attribute call on an open device; the enumeration of
        // this path carries the identifiers the kernel read from the device.
        hid_device_info* list = hid_enumerate(0, 0);
        bool found = false;
        for (hid_device_info* d = list; d; d = d->next) {
            if (d->path && attributes_[h] == d->path) {
                vendor_id = d->vendor_id;
                product_id = d->product_id;
                found = true;
                break;
            }
        }
        hid_free_enumeration(list);
        if (!found) set_error(ENODEV);
        return found;
    }

    bool set_feature(hid_handle h, const std::uint8_t* data, std::size_t len) override {
        hid_device* dev = find(h);
        if (!dev) return false;
        errno = 0;
        // hidapi takes the report identifier in byte 0 and counts it in the length,
        // as the report buffers of this program are laid out.
        int n = hid_send_feature_report(dev, data, len);
        // Read errno at once: the ioctl's error is what tells an unplugged device (ENODEV).
        int err = errno;
        if (n < 0) {
            set_error(err ? err : EIO);
            return false;
        }
        return true;
    }

    bool get_feature(hid_handle h, std::uint8_t* data, std::size_t len) override {
        hid_device* dev = find(h);
        if (!dev) return false;
        errno = 0;
        int n = hid_get_feature_report(dev, data, len);
        int err = errno;
        // hidapi returns the bytes read, report identifier included; fewer than
        // asked is no success (the rest of the buffer would pass for the module's).
        if (auto error = feature_read_error(n, err, len)) {
            t_hidapi_error = *error;
            return false;
        }
        return true;
    }

    void close(hid_handle h) override {
        auto it = open_.find(h);
        if (it == open_.end()) return;
        hid_close(it->second);
        open_.erase(it);
        attributes_.erase(h);
    }

    HidError last_error() const override { return t_hidapi_error; }

    std::string path_of(hid_handle h) const override {
        auto it = attributes_.find(h);
        return it == attributes_.end() ? std::string() : it->second;
    }

private:
    hid_device* find(hid_handle h) {
        auto it = open_.find(h);
        if (it == open_.end()) {
            set_error(EBADF);
            return nullptr;
        }
        return it->second;
    }

    void set_error(int err) { t_hidapi_error = system_error(err); }

    bool initialised_ = false;
    hid_handle next_ = 1;
    std::map<hid_handle, hid_device*> open_;
    std::map<hid_handle, std::string> attributes_;
};

}  // namespace

std::unique_ptr<HidBackend> make_system_hid_backend() { return std::make_unique<HidapiBackend>(); }

}  // namespace kiv::platform

#endif
