#pragma once
// The hidapi calls answered by the simulated bus: the system HID backend of
// Linux over the simulated modules, every call checked against the others
// (a call that begins while another is under way is an overlap: hidapi takes
// one at a time). Interfaces are listed as hidapi over libusb names them,
// "<place>:<the simulator's path>", so that the backend reads each module's
// place from its path.
#include <cstdint>
#include <string>
#include <vector>

#include "call_overlap.hpp"
#include "platform/hid_backend.hpp"
#include "platform/hidapi_calls.hpp"

namespace kiv::test {

class SimHidapiCalls final : public platform::hidapi::HidapiCalls {
public:
    explicit SimHidapiCalls(platform::HidBackend& sim) : sim_(sim) {}

    bool init() override {
        auto call = overlap.enter("init");
        return true;
    }
    void exit() override { auto call = overlap.enter("exit"); }
    std::vector<platform::hidapi::ListedDevice> enumerate() override {
        auto call = overlap.enter("enumerate");
        std::vector<platform::HidInterface> listed;
        std::vector<platform::hidapi::ListedDevice> out;
        if (!sim_.enumerate(listed)) return out;
        for (const auto& i : listed)
            out.push_back({i.place + ":" + i.path, i.vendor_id, i.product_id, std::nullopt});
        return out;
    }
    platform::hidapi::Device open_path(const std::string& path, int& error) override {
        auto call = overlap.enter("open_path");
        const std::size_t colon = path.find(':');
        const platform::hid_handle h = sim_.open(colon == std::string::npos ? path : path.substr(colon + 1));
        if (h == platform::kInvalidHandle) {
            error = sim_.last_error().code;
            return platform::hidapi::kNoDevice;
        }
        return static_cast<platform::hidapi::Device>(h);
    }
    bool device_ids(platform::hidapi::Device device, std::uint16_t& vendor_id,
                    std::uint16_t& product_id) override {
        auto call = overlap.enter("device_ids");
        return sim_.get_attributes(handle(device), vendor_id, product_id);
    }
    int send_feature_report(platform::hidapi::Device device, const std::uint8_t* data, std::size_t len,
                            int& error) override {
        auto call = overlap.enter("send_feature_report");
        if (sim_.set_feature(handle(device), data, len)) return static_cast<int>(len);
        error = sim_.last_error().code;
        return -1;
    }
    int get_feature_report(platform::hidapi::Device device, std::uint8_t* data, std::size_t len,
                           int& error) override {
        auto call = overlap.enter("get_feature_report");
        if (sim_.get_feature(handle(device), data, len)) return static_cast<int>(len);
        error = sim_.last_error().code;
        return -1;
    }
    void close(platform::hidapi::Device device) override {
        auto call = overlap.enter("close");
        sim_.close(handle(device));
    }

    CallOverlap overlap;

private:
    static platform::hid_handle handle(platform::hidapi::Device device) {
        return static_cast<platform::hid_handle>(device);
    }

    platform::HidBackend& sim_;
};

}  // namespace kiv::test
