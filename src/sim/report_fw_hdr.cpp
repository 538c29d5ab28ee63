// Report 3, 72 bytes: the firmware header with its flags.
//
//   byte 0      3
//   byte 1      get: status   bit 0 busy, bit 2 code verified,
//                             bit 4 version-string CRC correct, bit 5 model-config CRC correct
//               set: requests bit 2 verify the code (the calibration
//                             record while the normal firmware runs), bit 3 reset,
//                             bit 4 check the version-string CRC, bit 5 check the model-config CRC
//   bytes 2..3  0
//   bytes 4..71 the 68-byte header
#include <algorithm>

#include "sim/layout.hpp"
#include "sim/module.hpp"

namespace kiv::sim {

namespace {
constexpr std::size_t kFlagsByte = 1;
constexpr std::size_t kHeaderAt = 4;

constexpr std::uint8_t kStatusBusy = 1u << 0;
constexpr std::uint8_t kStatusCodeVerified = 1u << 2;
constexpr std::uint8_t kStatusVersionStringOk = 1u << 4;
constexpr std::uint8_t kStatusModelConfigOk = 1u << 5;

constexpr std::uint8_t kRequestVerifyCode = 1u << 2;
constexpr std::uint8_t kRequestReset = 1u << 3;
constexpr std::uint8_t kRequestCheckVersionString = 1u << 4;
constexpr std::uint8_t kRequestCheckModelConfig = 1u << 5;
}  // namespace

bool SimModule::get_fw_hdr(std::span<std::uint8_t> r) {
    std::uint8_t status = 0;
    if (s_.faults.always_busy) {
        status |= kStatusBusy;
    } else if (s_.busy_reads_left > 0) {
        --s_.busy_reads_left;
        status |= kStatusBusy;
    }
    if (s_.code_verified) status |= kStatusCodeVerified;
    if (s_.version_string_crc_ok) status |= kStatusVersionStringOk;
    if (s_.model_config_crc_ok) status |= kStatusModelConfigOk;
    r[kFlagsByte] = status;
    const auto h = header();
    std::copy(h.begin(), h.end(), r.begin() + kHeaderAt);
    return true;
}

bool SimModule::set_fw_hdr(std::span<const std::uint8_t> r) {
    // The header is stored as given; its mode bit only matters at the next restart.
    std::copy(r.begin() + kHeaderAt, r.begin() + kHeaderAt + hdr::size, header().begin());
    const std::uint8_t requests = r[kFlagsByte];
    // Request bit 2 checks what this firmware's report 4 writes: the update
    // code writes the normal code, the normal firmware the calibration record.
    if (requests & kRequestVerifyCode)
        s_.code_verified = s_.mode == FwMode::normal ? check_calibration_region() : check_code_region();
    if (requests & kRequestCheckVersionString) s_.version_string_crc_ok = check_version_string_region();
    if (requests & kRequestCheckModelConfig) {
        s_.model_config_crc_ok = check_model_config_region();
        if (s_.model_config_crc_ok) keep_model_config_as_stored();
        model_config_before_write_.clear();
    }
    if (requests & kRequestReset) request_reset();
    return true;
}

}  // namespace kiv::sim
