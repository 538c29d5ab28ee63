// The system HID backend's logic on Linux and macOS, over the calls of
// hidapi_calls.hpp (hidapi's, or on Linux the same calls made on hidraw). Nothing here calls the library, so
// it builds and is tested everywhere.
#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

#include "platform/feature_read.hpp"
#include "platform/hid_backend.hpp"
#include "platform/hid_place.hpp"
#include "platform/hidapi_calls.hpp"

namespace kiv::platform::hidapi {

namespace {

// The last error of the calling thread: modules worked on at once on several
// threads each see their own.
thread_local HidError t_hidapi_error;

struct OpenDevice {
    Device device = kNoDevice;
    std::string path;  // the interface the caller opened
};

// Every call takes lock_ for its whole length, the library's call included.
// hidapi is not safe to call from several threads at once: hid_enumerate
// starts the library again (hid_init), which frees and replaces an error
// string of the whole process that hid_open_path and the others use too. So
// a station's modules take turns at the library, one call at a time; a
// feature exchange with one module waits for the call in progress with
// another, which on hidraw ends when that module has answered.
class Backend final : public HidBackend {
public:
    explicit Backend(std::unique_ptr<HidapiCalls> calls) : calls_(std::move(calls)) {
        std::lock_guard lock(lock_);
        initialised_ = calls_->init();
    }
    ~Backend() override {
        std::lock_guard lock(lock_);
        for (auto& [h, dev] : open_) calls_->close(dev.device);
        if (initialised_) calls_->exit();
    }

    bool enumerate(std::vector<HidInterface>& out) override {
        std::lock_guard lock(lock_);
        out.clear();
        if (!initialised_) {
            set_error(ENOSYS);
            return false;
        }
        // An empty list is not a failure: hidapi returns null for "nothing there" too.
        for (ListedDevice& d : calls_->enumerate()) {
            HidInterface i;
            i.path = std::move(d.path);
            i.vendor_id = d.vendor_id;
            i.product_id = d.product_id;
            i.place = d.place ? std::move(*d.place) : hid_place_of_path(i.path);
            out.push_back(std::move(i));
        }
        return true;
    }

    hid_handle open(const std::string& path) override {
        std::lock_guard lock(lock_);
        int error = 0;
        const Device dev = calls_->open_path(path, error);
        if (dev == kNoDevice) {
            // A refusal that set no errno counts as access denied.
            set_error(error ? error : EACCES);
            return kInvalidHandle;
        }
        const hid_handle h = next_++;
        open_[h] = {dev, path};
        return h;
    }

    bool get_attributes(hid_handle h, std::uint16_t& vendor_id, std::uint16_t& product_id) override {
        std::lock_guard lock(lock_);
        const OpenDevice* dev = find(h);
        if (!dev) return false;
        if (calls_->device_ids(dev->device, vendor_id, product_id)) return true;
        // Older hidapi has no attribute call on an open device; the listing of
        // this path carries the identifiers the kernel read from the device.
        for (const ListedDevice& d : calls_->enumerate()) {
            if (d.path == dev->path) {
                vendor_id = d.vendor_id;
                product_id = d.product_id;
                return true;
            }
        }
        set_error(ENODEV);
        return false;
    }

    bool set_feature(hid_handle h, const std::uint8_t* data, std::size_t len) override {
        std::lock_guard lock(lock_);
        const OpenDevice* dev = find(h);
        if (!dev) return false;
        // hidapi takes the report identifier in byte 0 and counts it in the length,
        // as the report buffers of this program are laid out.
        int error = 0;
        if (calls_->send_feature_report(dev->device, data, len, error) < 0) {
            // The ioctl's errno is what tells an unplugged device (ENODEV).
            set_error(error ? error : EIO);
            return false;
        }
        return true;
    }

    bool get_feature(hid_handle h, std::uint8_t* data, std::size_t len) override {
        std::lock_guard lock(lock_);
        const OpenDevice* dev = find(h);
        if (!dev) return false;
        int error = 0;
        const int n = calls_->get_feature_report(dev->device, data, len, error);
        // hidapi returns the bytes read, report identifier included; fewer than
        // asked is no success (the rest of the buffer would pass for the module's).
        if (auto failure = feature_read_error(n, error, len)) {
            t_hidapi_error = *failure;
            return false;
        }
        return true;
    }

    void close(hid_handle h) override {
        std::lock_guard lock(lock_);
        auto it = open_.find(h);
        if (it == open_.end()) return;
        calls_->close(it->second.device);
        open_.erase(it);
    }

    HidError last_error() const override { return t_hidapi_error; }

    std::string path_of(hid_handle h) const override {
        std::lock_guard lock(lock_);
        auto it = open_.find(h);
        return it == open_.end() ? std::string() : it->second.path;
    }

private:
    const OpenDevice* find(hid_handle h) {
        auto it = open_.find(h);
        if (it == open_.end()) {
            set_error(EBADF);
            return nullptr;
        }
        return &it->second;
    }

    static void set_error(int err) { t_hidapi_error = system_error(err); }

    const std::unique_ptr<HidapiCalls> calls_;
    mutable std::mutex lock_;
    bool initialised_ = false;
    hid_handle next_ = 1;
    std::map<hid_handle, OpenDevice> open_;
};

}  // namespace

std::unique_ptr<HidBackend> make_backend(std::unique_ptr<HidapiCalls> calls) {
    return std::make_unique<Backend>(std::move(calls));
}

}  // namespace kiv::platform::hidapi
