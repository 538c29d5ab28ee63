#pragma once
// A scripted HID backend for transport tests that need system behaviour the
// simulated module does not model (failing enumeration, attribute reads,
// arbitrary error codes).
#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/hid_backend.hpp"

namespace kiv::test {

class FakeHidBackend final : public platform::HidBackend {
public:
    struct Device {
        platform::HidInterface itf;
        bool openable = true;
        bool attributes_fail = false;
    };

    std::vector<Device> devices;
    bool enumerate_fails = false;
    // Answers every exchange; returns 0 for success or an error code.
    std::function<int(bool set, std::uint8_t* data, std::size_t len)> exchange =
        [](bool, std::uint8_t*, std::size_t) { return 0; };
    int not_connected_code = ENODEV;
    int enumerations = 0;
    int opens = 0;
    std::vector<std::string> closed;
    std::vector<platform::hid_handle> exchanged_on;  // the handle of every exchange, in order

    void add(std::string path, std::uint16_t vid, std::uint16_t pid, std::uint32_t flags = 1,
             std::string place = {}) {
        devices.push_back({{std::move(path), vid, pid, flags, std::move(place)}, true, false});
    }

    bool enumerate(std::vector<platform::HidInterface>& out) override {
        ++enumerations;
        out.clear();
        if (enumerate_fails) {
            error_ = {13, "Permission denied\r\n", false};
            return false;
        }
        // Devices with `openable` false are still listed, so a test can have a module that is
        // found but refuses to open.
        for (auto& d : devices) out.push_back(d.itf);
        return true;
    }
    platform::hid_handle open(const std::string& path) override {
        ++opens;
        for (std::size_t i = 0; i < devices.size(); ++i)
            if (devices[i].itf.path == path && devices[i].openable) {
                // The handle stores an index, so entries must not be removed or reordered while a
                // handle is open; appending is fine. Handles count up from 100 and a closed number
                // is not given out again.
                handles_[next_] = i;
                return next_++;
            }
        return platform::kInvalidHandle;
    }
    bool get_attributes(platform::hid_handle h, std::uint16_t& v, std::uint16_t& p) override {
        // at() throws std::out_of_range for a handle that is not open.
        const Device& d = devices.at(handles_.at(h));
        if (d.attributes_fail) {
            error_ = {31, "A device attached to the system is not functioning.\r\n", false};
            return false;
        }
        v = d.itf.vendor_id;
        p = d.itf.product_id;
        return true;
    }
    bool set_feature(platform::hid_handle h, const std::uint8_t* data, std::size_t len) override {
        exchanged_on.push_back(h);
        // `exchange` takes a mutable pointer, so it gets a copy of the caller's const bytes.
        // `sent` is filled first and keeps the report as it was passed in, whatever the callback
        // writes.
        std::vector<std::uint8_t> copy(data, data + len);
        sent.push_back(copy);
        return finish(exchange(true, copy.data(), len));
    }
    bool get_feature(platform::hid_handle h, std::uint8_t* data, std::size_t len) override {
        exchanged_on.push_back(h);
        return finish(exchange(false, data, len));
    }
    void close(platform::hid_handle h) override {
        auto it = handles_.find(h);
        // Closing an unknown or already closed handle does nothing, so `closed` holds one path per
        // handle really closed.
        if (it != handles_.end()) {
            closed.push_back(devices[it->second].itf.path);
            handles_.erase(it);
        }
    }
    platform::HidError last_error() const override { return error_; }
    std::string path_of(platform::hid_handle h) const override {
        auto it = handles_.find(h);
        return it == handles_.end() ? std::string() : devices[it->second].itf.path;
    }
    std::size_t open_handles() const { return handles_.size(); }

    std::vector<std::vector<std::uint8_t>> sent;

private:
    bool finish(int code) {
        if (code == 0) return true;
        const char* text = code == not_connected_code ? "No such device\r\n"
                           : code == EIO              ? "Input/output error\r\n"
                                                      : "Broken pipe\r\n";
        error_ = {code, text, code == not_connected_code};
        return false;
    }

    std::map<platform::hid_handle, std::size_t> handles_;
    platform::hid_handle next_ = 100;
    platform::HidError error_;
};

}  // namespace kiv::test
