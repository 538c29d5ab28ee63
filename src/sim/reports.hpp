#pragma once
// The feature reports the module knows, each with its one fixed length
// (report identifier included).
#include <array>
#include <cstddef>
#include <cstdint>

namespace kiv::sim {

namespace report {
inline constexpr std::uint8_t fw_hdr = 3;
inline constexpr std::uint8_t code_or_cali = 4;
inline constexpr std::uint8_t camera_reg = 5;
inline constexpr std::uint8_t camera_image = 6;
inline constexpr std::uint8_t test_cmd = 7;
inline constexpr std::uint8_t version_string = 8;
inline constexpr std::uint8_t model_config = 9;
inline constexpr std::uint8_t dev_ctrl = 10;
inline constexpr std::uint8_t dev_info = 11;
inline constexpr std::uint8_t flash_code = 32;
inline constexpr std::uint8_t update_hdr = 33;
}  // namespace report

// Every report the module knows, in identifier order.
inline constexpr std::array<std::uint8_t, 11> kKnownReports = {
    report::fw_hdr,   report::code_or_cali,   report::camera_reg,   report::camera_image,
    report::test_cmd, report::version_string, report::model_config, report::dev_ctrl,
    report::dev_info, report::flash_code,     report::update_hdr};

// The length of report `id`, or 0 for a report the module does not know.
constexpr std::size_t report_length(std::uint8_t id) {
    switch (id) {
        case report::fw_hdr:
            return 72;
        case report::code_or_cali:
            return 1024;
        case report::camera_reg:
            return 12;
        case report::camera_image:
            return 1024;
        case report::test_cmd:
            return 16;
        case report::version_string:
            return 1024;
        case report::model_config:
            return 1024;
        case report::dev_ctrl:
            return 64;
        case report::dev_info:
            return 1024;
        case report::flash_code:
            return 1024;
        case report::update_hdr:
            return 24;
        default:
            return 0;
    }
}

// Device-control command words (report 10).
namespace dev_ctrl_cmd {
inline constexpr std::uint32_t reset = 1;
inline constexpr std::uint32_t begin_model_config_read = 8;
inline constexpr std::uint32_t device_version = 0x40010000;
inline constexpr std::uint32_t firmware_mode = 0x05000000;
}  // namespace dev_ctrl_cmd

}  // namespace kiv::sim
