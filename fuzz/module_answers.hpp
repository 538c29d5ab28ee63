#pragma once
// The module's answers as fuzz input. ReplayBackend plays one module whose
// every get-report answer (all bytes behind the report identifier) is the next
// piece of the input; RecordingBackend wraps another backend (the simulated
// module) and keeps what it answered in the same form, which makes the seeds.
// The first input byte picks the operation (run_module_operation).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/hid_backend.hpp"

namespace kiv::fuzz {

inline constexpr std::uint16_t kProduct = 0x3008;

class ReplayBackend final : public platform::HidBackend {
public:
    explicit ReplayBackend(std::span<const std::uint8_t> answers) : answers_(answers) {}
    bool enumerate(std::vector<platform::HidInterface>& out) override;
    platform::hid_handle open(const std::string& path) override;
    bool get_attributes(platform::hid_handle h, std::uint16_t& vendor_id, std::uint16_t& product_id) override;
    bool set_feature(platform::hid_handle h, const std::uint8_t* data, std::size_t len) override;
    bool get_feature(platform::hid_handle h, std::uint8_t* data, std::size_t len) override;
    void close(platform::hid_handle) override {}
    platform::HidError last_error() const override;
    std::string path_of(platform::hid_handle h) const override { return h == 1 ? "fuzz:0" : ""; }

private:
    std::span<const std::uint8_t> answers_;
    std::size_t used_ = 0;
};

class RecordingBackend final : public platform::HidBackend {
public:
    explicit RecordingBackend(platform::HidBackend& inner) : inner_(inner) {}
    bool enumerate(std::vector<platform::HidInterface>& out) override { return inner_.enumerate(out); }
    platform::hid_handle open(const std::string& path) override { return inner_.open(path); }
    bool get_attributes(platform::hid_handle h, std::uint16_t& v, std::uint16_t& p) override {
        return inner_.get_attributes(h, v, p);
    }
    bool set_feature(platform::hid_handle h, const std::uint8_t* data, std::size_t len) override {
        return inner_.set_feature(h, data, len);
    }
    bool get_feature(platform::hid_handle h, std::uint8_t* data, std::size_t len) override;
    void close(platform::hid_handle h) override { inner_.close(h); }
    platform::HidError last_error() const override { return inner_.last_error(); }
    std::string path_of(platform::hid_handle h) const override { return inner_.path_of(h); }

    std::vector<std::uint8_t> answers;

private:
    platform::HidBackend& inner_;
};

// The operations on the module, each reading what the module answers.
enum class ModuleOperation : std::uint8_t {
    header_and_queries,  // report 3 with its status flags, the mode and device-version queries
    version_strings,     // report 8 in both record forms, widened, and the version comparison
    camera_image,        // report 6 chunks of both cameras and their pixels unpacked
    model_cfg,           // report 9 chunks, announced, offsets checked
    model_cfg_older_fw,  // report 9 chunks of older firmware
    model_cfg_newer_fw,  // report 9 chunks up to the record's own length
    device_info,         // the device information area rewritten and verified (both writers)
    count
};

// Opens the module through the backend in force and runs `op`; the result does not matter.
void run_module_operation(ModuleOperation op);

}  // namespace kiv::fuzz
