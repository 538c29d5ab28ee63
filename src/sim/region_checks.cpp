// The firmware's own checks behind the request bits of report 3: the CRC of a
// region against the length and CRC its header descriptor gives.
//
// The code check reads the normal code at its flash address, the calibration
// check the calibration area at its flash address (0x2000 bytes at most); the
// record checks read the device information area, where the version string
// may use 0x4000 bytes and the model configuration 0x8000.
#include "codec/bytes.hpp"
#include "codec/crc32.hpp"
#include "sim/layout.hpp"
#include "sim/module.hpp"

namespace kiv::sim {

namespace {

constexpr std::size_t kVersionStringRoom = devinfo::model_config - devinfo::version_string;
constexpr std::size_t kModelConfigRoom = kDeviceInfoSize - devinfo::model_config;

// True when `length` bytes at `at` fit in `room` and give the descriptor's CRC.
bool crc_matches(std::span<const std::uint8_t> area, std::size_t at, std::size_t room,
                 std::span<const std::uint8_t> header, std::size_t descriptor) {
    const std::uint32_t length = codec::get_u32le(header, descriptor + hdr::desc_length);
    const std::uint32_t crc = codec::get_u32le(header, descriptor + hdr::desc_crc);
    if (length > room || !codec::fits(area.size(), at, length)) return false;
    return calc_crc32(area.data() + at, length) == crc;
}

}  // namespace

bool SimModule::check_code_region() const {
    if (s_.faults.fail_checks.code) return false;
    const std::size_t at = codec::get_u32le(header(), hdr::normal_code + hdr::desc_offset);
    return crc_matches(s_.flash, at, s_.flash.size(), header(), hdr::normal_code);
}

bool SimModule::check_version_string_region() const {
    if (s_.faults.fail_checks.version_string) return false;
    return crc_matches(s_.device_info, devinfo::version_string, kVersionStringRoom, header(),
                       hdr::version_string);
}

bool SimModule::check_model_config_region() const {
    if (s_.faults.fail_checks.model_config) return false;
    return crc_matches(s_.device_info, devinfo::model_config, kModelConfigRoom, header(), hdr::model_config);
}

bool SimModule::check_calibration_region() const {
    if (s_.faults.fail_checks.calibration) return false;
    const std::size_t at = calibration_area_at();
    const std::uint32_t length = codec::get_u32le(header(), hdr::calibration + hdr::desc_length);
    // The firmware reads no further than its calibration area.
    if (length > cali::area_size) return false;
    return crc_matches(s_.flash, at, s_.flash.size(), header(), hdr::calibration);
}

}  // namespace kiv::sim
