#pragma once
// A backend that passes everything on to another one (the simulated module's)
// and shows `watch` every feature report just before it goes out, so a test
// can act at an exact point of a command: raise a stop request, look at the
// disk.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/hid_backend.hpp"

namespace kiv::test {

class WatchedBackend final : public platform::HidBackend {
public:
    using Watch = std::function<void(bool set, const std::uint8_t* report)>;
    WatchedBackend(platform::HidBackend& inner, Watch watch) : inner_(inner), watch_(std::move(watch)) {}
    bool enumerate(std::vector<platform::HidInterface>& out) override { return inner_.enumerate(out); }
    platform::hid_handle open(const std::string& path) override { return inner_.open(path); }
    bool get_attributes(platform::hid_handle h, std::uint16_t& vid, std::uint16_t& pid) override {
        return inner_.get_attributes(h, vid, pid);
    }
    bool set_feature(platform::hid_handle h, const std::uint8_t* data, std::size_t len) override {
        watch_(true, data);
        return inner_.set_feature(h, data, len);
    }
    bool get_feature(platform::hid_handle h, std::uint8_t* data, std::size_t len) override {
        watch_(false, data);
        return inner_.get_feature(h, data, len);
    }
    void close(platform::hid_handle h) override { inner_.close(h); }
    platform::HidError last_error() const override { return inner_.last_error(); }
    std::string path_of(platform::hid_handle h) const override { return inner_.path_of(h); }

private:
    platform::HidBackend& inner_;
    Watch watch_;
};

}  // namespace kiv::test
