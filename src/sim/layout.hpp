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

// The calibration record, kept in the calibration area of the flash at the
// header's calibration address. All fields little-endian, one after the other.
namespace cali {
inline constexpr std::size_t area_size = 0x2000;  // what the firmware reads and writes
inline constexpr std::size_t length = 0;          // 16 bits: bytes stored
inline constexpr std::size_t version = 2;
inline constexpr std::size_t flags = 3;  // versions 9 and 10: bits 0..1 nf_cam, bits 2..7 carried

// A register entry: byte 0 enable (bit 0), camera (bits 1..3), kind (bits
// 4..7); byte 1 register; byte 2 value; byte 3 mask.
inline constexpr std::size_t reg_entry_size = 4;

// Versions 5 and 6; version 5 stops before the matrix.
namespace v6 {
inline constexpr std::size_t size = 1876;
inline constexpr std::size_t v5_size = 1840;
inline constexpr std::size_t points_a = 4;  // 31 pairs of floats (x, y)
inline constexpr std::size_t points_b = 252;
inline constexpr std::size_t points_ab = 31;
inline constexpr std::size_t camera_block[2] = {500, 512};  // 12 bytes each
inline constexpr std::size_t points_c = 524;                // 100 pairs of floats
inline constexpr std::size_t points_c_count = 100;
inline constexpr std::size_t reg_count = 1324;  // 32 bits
inline constexpr std::size_t reg_list = 1328;
inline constexpr std::size_t reg_entries = 128;
inline constexpr std::size_t matrix = 1840;  // 3 x 3 floats, row-major
}  // namespace v6

// Inside a camera block of versions 5 and 6.
namespace camera_block {
inline constexpr std::size_t value_a = 0;  // signed 16 bits
inline constexpr std::size_t value_b = 2;  // signed 16 bits
inline constexpr std::size_t l_boundary = 4;
inline constexpr std::size_t r_boundary = 6;
inline constexpr std::size_t value_c = 8;
inline constexpr std::size_t value_d = 10;  // 8 bits; byte 11 unused
}  // namespace camera_block

// Version 10; bytes 347 to 866 are the same in version 9.
namespace v10 {
inline constexpr std::size_t size = 8192;
// Six fields of three 16-bit values (cameras 0 to 2) each.
inline constexpr std::size_t middle_b_l = 347;
inline constexpr std::size_t middle_b_r = 353;
inline constexpr std::size_t reflect_b_l = 359;
inline constexpr std::size_t reflect_b_r = 365;
inline constexpr std::size_t light_avg = 371;
inline constexpr std::size_t exposure_us = 377;
inline constexpr std::size_t post_cali = 383;  // floats [2][3][3]
inline constexpr std::size_t reg_list = 455;
inline constexpr std::size_t reg_entries = 72;
inline constexpr std::size_t nf_profile = 743;     // 16 bits
inline constexpr std::size_t shared_end = 867;     // end of what version 9 shares
inline constexpr std::size_t named_values = 1024;  // floats
inline constexpr std::size_t named_value_count = 1792;
}  // namespace v10

namespace v9 {
inline constexpr std::size_t size = 1555;
inline constexpr std::size_t poly = 12;         // camera c, polynomial p: six floats at 12 + 48c + 24p
inline constexpr std::size_t positions = 300;   // float pairs (x, y), cameras 0 to 3
inline constexpr std::size_t thresholds = 332;  // floats, cameras 0 to 2
inline constexpr std::size_t poly_sel = 344;    // bytes, cameras 0 to 2
// Points of 8 bytes: left u16, right u16, weight float.
inline constexpr std::size_t jig_points = 867;     // camera c point n at 867 + 112c + 8n, 14 each
inline constexpr std::size_t cam01_points = 1203;  // set s (0, 1) point n at 1203 + 88s + 8n, 11 each
inline constexpr std::size_t cam12_points = 1379;  // set s (1, 2) point n at 1379 + 88(s - 1) + 8n
inline constexpr std::size_t jig_point_count = 14;
inline constexpr std::size_t cali_point_count = 11;
}  // namespace v9
}  // namespace cali

}  // namespace kiv::sim
