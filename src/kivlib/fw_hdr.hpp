#pragma once
// The 68-byte firmware header: a head word, the mode byte, and five region
// descriptors (flash address, length, CRC), all little-endian.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kiv {

inline constexpr std::size_t kFwHdrSize = 68;

// Byte offsets inside the header.
namespace fw_hdr_off {
inline constexpr std::size_t head_word = 0;
inline constexpr std::size_t mode_byte = 4;
inline constexpr std::size_t update_code = 8;  // offset, length, CRC: 4 bytes each
inline constexpr std::size_t normal_code = 20;
inline constexpr std::size_t calibration = 32;
inline constexpr std::size_t version_string = 44;
inline constexpr std::size_t model_config = 56;
}  // namespace fw_hdr_off

enum class FwRegion : std::size_t {
    update_code = fw_hdr_off::update_code,
    normal_code = fw_hdr_off::normal_code,
    calibration = fw_hdr_off::calibration,
    version_string = fw_hdr_off::version_string,
    model_config = fw_hdr_off::model_config,
};

struct FwRegionDesc {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t crc = 0;
    friend bool operator==(const FwRegionDesc&, const FwRegionDesc&) = default;
};

struct kiv_fw_hdr {
    std::array<std::uint8_t, kFwHdrSize> bytes{};

    // Bit 0 of the mode byte: 1 the module starts its update code, 0 its normal code.
    std::uint8_t mode_bit() const { return bytes[fw_hdr_off::mode_byte] & 1u; }
    void set_mode_bit(std::uint8_t mode);
    FwRegionDesc region(FwRegion r) const;
    void set_region(FwRegion r, const FwRegionDesc& d);

    friend bool operator==(const kiv_fw_hdr&, const kiv_fw_hdr&) = default;
};

}  // namespace kiv
