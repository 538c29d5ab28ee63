#pragma once
// Byte positions the simulated firmware works with. Kept here rather than
// borrowed from the host library: the module must not share the host's code.
#include <cstddef>
#include <cstdint>

namespace kiv::sim {

// The 68-byte firmware header; region descriptors are (offset, length, CRC).
namespace hdr {
inline constexpr std::size_t size = 68;
inline constexpr std::size_t head_word = 0;
inline constexpr std::size_t mode_byte = 4;  // bit 0: 1 update mode, 0 normal mode
inline constexpr std::size_t update_code = 8;
inline constexpr std::size_t normal_code = 20;
inline constexpr std::size_t calibration = 32;
inline constexpr std::size_t version_string = 44;
inline constexpr std::size_t model_config = 56;
// Field positions inside a descriptor.
inline constexpr std::size_t desc_offset = 0;
inline constexpr std::size_t desc_length = 4;
inline constexpr std::size_t desc_crc = 8;
}  // namespace hdr

// Records inside the device information area.
namespace devinfo {
inline constexpr std::size_t header = 0x0000;
inline constexpr std::size_t version_string = 0x4000;
inline constexpr std::size_t model_config = 0x8000;
}  // namespace devinfo

// The version-string record in its wide form (record version 0x101).
namespace verstr {
inline constexpr std::size_t wide_size = 364;
inline constexpr std::uint16_t wide_version = 0x101;
inline constexpr std::size_t field_chars = 60;
inline constexpr std::size_t boot = 4;
inline constexpr std::size_t normal = 124;
inline constexpr std::size_t update = 244;
}  // namespace verstr

}  // namespace kiv::sim
