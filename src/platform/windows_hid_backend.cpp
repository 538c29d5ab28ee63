// The native Windows HID backend's logic, over the calls of windows_hid_calls.hpp.
// Nothing here calls the system, so it builds and is tested everywhere.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/stop_request.hpp"
#include "platform/windows_hid_calls.hpp"

namespace kiv::platform::winhid {

namespace {

// The last error of the calling thread: modules worked on at once on several
// threads each see their own.
thread_local HidError t_windows_hid_error;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

std::string lowered(const std::string& text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

// The four hexadecimal digits after `key` in `path` (lower case), or 0.
std::uint16_t number_after(const std::string& path, const char* key) {
    const std::size_t at = path.find(key);
    if (at == std::string::npos) return 0;
    const std::size_t first = at + std::strlen(key);
    if (first + 4 > path.size()) return 0;
    unsigned value = 0;
    for (std::size_t i = first; i < first + 4; ++i) {
        const char c = path[i];
        if (c >= '0' && c <= '9')
            value = value * 16 + static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + static_cast<unsigned>(c - 'a' + 10);
        else
            return 0;
    }
    return static_cast<std::uint16_t>(value);
}

// The system's text on one line, without its line end.
std::string one_line(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// One top-level collection of an open device.
struct Collection {
    File file = kNoFile;
    std::size_t feature_length = 0;  // FeatureReportByteLength, report identifier included
};

struct OpenDevice {
    std::string path;                     // the interface the caller opened
    std::vector<Collection> collections;  // the opened one first when it opened; fixed from then on
    // Report identifier -> the collection that took it; under the backend's lock.
    std::map<std::uint8_t, std::size_t> route;
};

// Several threads may call the backend at once (a station's modules, each
// on a thread of its own). The system's calls are thread-safe as the backend
// makes them: each listing works on a device information set of its own,
// hid.dll's calls and DeviceIoControl on separate handles. The backend's own
// state is not: the last listing, the open devices with their routes and the
// next handle. lock_ guards it, and every call holds it throughout, except a
// feature exchange while it waits for the module: that wait lasts until the
// module answers or a stop cancels it, and under the lock every other
// module's exchange (and every open, listing and close) would wait for it. So
// an exchange looks up its device and the collections to try under the lock,
// exchanges without it, and notes the collection that took the report under
// it again. The exchange shares the device with the table of open devices, so
// that a close meanwhile does not close the files the exchange is using:
// whoever lets go of the device last closes them, under the lock.
class Backend final : public HidBackend {
public:
    explicit Backend(std::unique_ptr<WindowsHidCalls> calls) : calls_(std::move(calls)) {}
    ~Backend() override {
        std::lock_guard lock(lock_);
        open_.clear();
    }

    bool enumerate(std::vector<HidInterface>& out) override {
        std::lock_guard lock(lock_);
        out.clear();
        std::vector<ListedInterface> listed;
        std::uint32_t error = 0;
        if (!calls_->list(listed, error)) {
            set_error(error);
            return false;
        }
        for (const ListedInterface& l : listed) {
            HidInterface i;
            i.path = l.path;
            path_ids(l.path, i.vendor_id, i.product_id);
            i.flags = l.flags;
            i.place = l.place;
            out.push_back(std::move(i));
        }
        listed_ = std::move(listed);
        return true;
    }

    hid_handle open(const std::string& path) override {
        std::lock_guard lock(lock_);
        OpenDevice dev;
        dev.path = path;
        std::uint32_t first_error = 0;
        for (const std::string& p : device_paths(path)) {
            Collection c;
            std::uint32_t error = 0;
            if (!open_collection(p, c, error)) {
                if (first_error == 0) first_error = error;
                continue;
            }
            dev.collections.push_back(c);
        }
        // A device without feature reports is not one this program can talk to.
        const bool usable = std::any_of(dev.collections.begin(), dev.collections.end(),
                                        [](const Collection& c) { return c.feature_length > 0; });
        if (!usable) {
            for (const Collection& c : dev.collections) calls_->close(c.file);
            set_error(first_error != 0 ? first_error : kErrorNotSupported);
            return kInvalidHandle;
        }
        const hid_handle h = next_++;
        open_[h] = std::shared_ptr<OpenDevice>(new OpenDevice(std::move(dev)), [this](OpenDevice* d) {
            for (const Collection& c : d->collections) calls_->close(c.file);
            delete d;
        });
        return h;
    }

    bool get_attributes(hid_handle h, std::uint16_t& vendor_id, std::uint16_t& product_id) override {
        std::lock_guard lock(lock_);
        const std::shared_ptr<OpenDevice> dev = find(h);
        if (!dev) return false;
        std::uint32_t error = 0;
        if (!calls_->attributes(dev->collections.front().file, vendor_id, product_id, error)) {
            set_error(error);
            return false;
        }
        return true;
    }

    bool set_feature(hid_handle h, const std::uint8_t* data, std::size_t len) override {
        return exchange(h, Feature::set, data, nullptr, len);
    }

    bool get_feature(hid_handle h, std::uint8_t* data, std::size_t len) override {
        return exchange(h, Feature::get, data, data, len);
    }

    void close(hid_handle h) override {
        std::lock_guard lock(lock_);
        open_.erase(h);
    }

    HidError last_error() const override { return t_windows_hid_error; }

    std::string path_of(hid_handle h) const override {
        std::lock_guard lock(lock_);
        auto it = open_.find(h);
        return it == open_.end() ? std::string() : it->second->path;
    }

private:
    // `path` first, then the other active collections of its device as last listed.
    std::vector<std::string> device_paths(const std::string& path) const {
        std::vector<std::string> paths{path};
        const auto self = std::find_if(listed_.begin(), listed_.end(), [&](const ListedInterface& l) {
            return same_device_path(l.path, path);
        });
        if (self == listed_.end() || self->device.empty()) return paths;
        for (const ListedInterface& l : listed_)
            if (l.device == self->device && !same_device_path(l.path, path) && (l.flags & 1u) != 0)
                paths.push_back(l.path);
        return paths;
    }

    // Opens one collection: for reading and writing, or with no access where the
    // system keeps the collection to itself (feature reports need none).
    bool open_collection(const std::string& path, Collection& c, std::uint32_t& error) {
        c.file = calls_->open(path, true, error);
        if (c.file == kNoFile && (error == kErrorAccessDenied || error == kErrorSharingViolation)) {
            std::uint32_t second = 0;
            c.file = calls_->open(path, false, second);
        }
        if (c.file == kNoFile) return false;
        if (!calls_->feature_length(c.file, c.feature_length, error)) {
            calls_->close(c.file);
            c.file = kNoFile;
            return false;
        }
        return true;
    }

    // The collections that may carry a report of `len` bytes with identifier
    // `id`: the one that took it before, then the longest reports first.
    std::vector<std::size_t> candidates(const OpenDevice& dev, std::uint8_t id, std::size_t len) const {
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < dev.collections.size(); ++i)
            if (dev.collections[i].feature_length >= len) order.push_back(i);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return dev.collections[a].feature_length > dev.collections[b].feature_length;
        });
        const auto known = dev.route.find(id);
        if (known != dev.route.end()) {
            const auto at = std::find(order.begin(), order.end(), known->second);
            if (at != order.end()) std::rotate(order.begin(), at, at + 1);
        }
        return order;
    }

    // A set sends `data`; a get asks for the report named by data[0] and puts it into `answer`.
    bool exchange(hid_handle h, Feature kind, const std::uint8_t* data, std::uint8_t* answer,
                  std::size_t len) {
        std::unique_lock lock(lock_);
        // Declared after the lock, so that it is let go of before the lock is.
        const std::shared_ptr<OpenDevice> dev = find(h);
        if (!dev) return false;
        if (len == 0) {
            set_error(kErrorInvalidParameter);
            return false;
        }
        const std::uint8_t id = data[0];
        const std::vector<std::size_t> order = candidates(*dev, id, len);
        if (order.empty()) {
            std::size_t longest = 0;
            for (const Collection& c : dev->collections) longest = std::max(longest, c.feature_length);
            char note[128];
            std::snprintf(note, sizeof note,
                          " (a report of %zu bytes; the device's feature reports have at most %zu)", len,
                          longest);
            set_error(kErrorInvalidParameter, note);
            return false;
        }
        lock.unlock();
        const std::optional<std::size_t> took = exchange_on(*dev, order, kind, data, answer, len);
        lock.lock();
        if (took) dev->route[id] = *took;
        return took.has_value();
    }

    // The exchange on the collections `order` names, in that order, until one
    // takes it: the index of that one, or none (and the error set). Touches no
    // state of the backend: the device's collections stay as they were opened.
    std::optional<std::size_t> exchange_on(const OpenDevice& dev, const std::vector<std::size_t>& order,
                                           Feature kind, const std::uint8_t* data, std::uint8_t* answer,
                                           std::size_t len) {
        const std::uint8_t id = data[0];
        const auto stop = [] { return stop_level() == StopLevel::abort; };
        std::uint32_t first_error = 0;
        for (const std::size_t index : order) {
            const Collection& c = dev.collections[index];
            // The system wants a buffer of the collection's feature report length;
            // a shorter report is padded with zeros.
            std::vector<std::uint8_t> buffer(c.feature_length, 0);
            if (kind == Feature::set)
                std::memcpy(buffer.data(), data, len);
            else
                buffer[0] = id;
            std::size_t transferred = 0;
            std::uint32_t error = 0;
            if (calls_->feature(c.file, kind, buffer.data(), buffer.size(), stop, transferred, error)) {
                if (kind == Feature::get) {
                    // The count includes the report identifier, except for a device
                    // without numbered reports, whose byte 0 the system adds.
                    const std::size_t got = buffer[0] == 0 ? transferred + 1 : transferred;
                    if (got < len) {
                        // What lies behind is padding, not the module's answer.
                        char note[96];
                        std::snprintf(note, sizeof note, " (short read: %zu of %zu bytes)", got, len);
                        set_error(kErrorIoDevice, note);
                        return std::nullopt;
                    }
                    std::memcpy(answer, buffer.data(), len);
                }
                return index;
            }
            if (first_error == 0) first_error = error;
            // A device that is gone, or a stop, ends the exchange; any other
            // refusal may be this collection's only (a report it does not carry).
            if (device_gone(error) || error == kErrorOperationAborted) {
                set_error(error);
                return std::nullopt;
            }
        }
        set_error(first_error);
        return std::nullopt;
    }

    std::shared_ptr<OpenDevice> find(hid_handle h) {
        auto it = open_.find(h);
        if (it == open_.end()) {
            set_error(kErrorInvalidHandle);
            return nullptr;
        }
        return it->second;
    }

    // The error of a call that failed with `code`, the system's text followed by `note`.
    void set_error(std::uint32_t code, const char* note = nullptr) {
        t_windows_hid_error.code = static_cast<std::int32_t>(code);
        t_windows_hid_error.text = calls_->error_text(code);
        if (note) t_windows_hid_error.text = one_line(t_windows_hid_error.text) + note + "\r\n";
        t_windows_hid_error.not_connected = device_gone(code);
    }

    const std::unique_ptr<WindowsHidCalls> calls_;  // first: the devices' files are closed through it
    mutable std::mutex lock_;
    std::vector<ListedInterface> listed_;
    hid_handle next_ = 1;
    std::map<hid_handle, std::shared_ptr<OpenDevice>> open_;
};

}  // namespace

void path_ids(const std::string& path, std::uint16_t& vendor_id, std::uint16_t& product_id) {
    const std::string lower_path = lowered(path);
    vendor_id = number_after(lower_path, "vid_");
    product_id = number_after(lower_path, "pid_");
}

std::unique_ptr<HidBackend> make_backend(std::unique_ptr<WindowsHidCalls> calls) {
    return std::make_unique<Backend>(std::move(calls));
}

}  // namespace kiv::platform::winhid
