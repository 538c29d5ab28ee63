#pragma once
// The module's calibration record (the calibration information) in its record
// versions 5, 6, 9 and 10, and the working form the operator's files describe:
// versions 5 and 6 are worked on as version 6, versions 9 and 10 as version 10.
// All conversions are pure functions on 8192-byte buffers; every multi-byte
// field is little-endian, several at odd offsets.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "kivlib/cali_transfer.hpp"

namespace kiv {

// A record as read from the module, or a working record.
using kiv_cali_info = std::array<std::uint8_t, kCaliInfoSize>;
using cali_buffer = std::span<std::uint8_t, kCaliInfoSize>;
using const_cali_buffer = std::span<const std::uint8_t, kCaliInfoSize>;

// The head every version begins with.
namespace cali_off {
inline constexpr std::size_t length = 0;   // 16 bits: the bytes the module stores and the writers send
inline constexpr std::size_t version = 2;  // 5, 6, 9 or 10
inline constexpr std::size_t flags = 3;    // versions 9 and 10: bits 0-1 nf_cam, bits 2-7 carried
inline constexpr std::uint8_t nf_cam_mask = 0x03;
}  // namespace cali_off

// Versions 6 (1876 bytes) and 5 (the same up to byte 1839, no matrix). Camera
// 0 is the left camera, camera 1 the right one.
namespace cali_v6 {
inline constexpr std::uint16_t size = 1876;
inline constexpr std::size_t points_a = 4;  // 31 pairs of floats (x, y), pair i at 4 + 8i
inline constexpr std::size_t points_b = 252;
inline constexpr std::size_t points_ab = 31;
inline constexpr std::size_t camera_block[2] = {500, 512};
inline constexpr std::size_t points_c = 524;  // 100 pairs of floats
inline constexpr std::size_t points_c_count = 100;
inline constexpr std::size_t reg_count = 1324;  // 32 bits, at most 128
inline constexpr std::size_t reg_list = 1328;
inline constexpr std::size_t reg_entries = 128;
inline constexpr std::size_t matrix = 1840;  // 3 x 3 floats, row r at 1840 + 12r
inline constexpr std::size_t v5_end = matrix;
// Inside a camera block (12 bytes).
inline constexpr std::size_t value_a = 0;     // signed 16 bits
inline constexpr std::size_t value_b = 2;     // signed 16 bits
inline constexpr std::size_t l_boundary = 4;  // 16 bits
inline constexpr std::size_t r_boundary = 6;  // 16 bits
inline constexpr std::size_t value_c = 8;     // 16 bits
inline constexpr std::size_t value_d = 10;    // 8 bits; byte 11 is not used
}  // namespace cali_v6

// Version 10 (8192 bytes); bytes 347 to 866 are the same in version 9.
namespace cali_v10 {
inline constexpr std::uint16_t size = 8192;
inline constexpr std::size_t cameras = 3;
// Six fields of three 16-bit values, cameras 0 to 2.
inline constexpr std::size_t middle_b_l = 347;
inline constexpr std::size_t middle_b_r = 353;
inline constexpr std::size_t reflect_b_l = 359;
inline constexpr std::size_t reflect_b_r = 365;
inline constexpr std::size_t light_avg = 371;
inline constexpr std::size_t exposure_us = 377;
inline constexpr std::size_t post_cali = 383;  // floats [2][3][3]: (i, j, k) at 383 + 36i + 12j + 4k
inline constexpr std::size_t reg_list = 455;   // 72 register entries
inline constexpr std::size_t reg_entries = 72;
inline constexpr std::size_t nf_profile = 743;  // 16 bits
inline constexpr std::size_t shared_begin = 347;
inline constexpr std::size_t shared_end = 867;  // end of what version 9 shares
inline constexpr std::size_t named_values = 1024;
inline constexpr std::size_t named_value_count = 1792;  // floats, named by cali_param_tbl
}  // namespace cali_v10

// Version 9 (1555 bytes): its own fields around the bytes it shares with version 10.
namespace cali_v9 {
inline constexpr std::uint16_t size = 1555;
inline constexpr std::size_t carried_head_end = 12;  // bytes 4 to 11 are carried
inline constexpr std::size_t poly = 12;              // camera c, polynomial p: six floats at 12 + 48c + 24p
inline constexpr std::size_t carried_mid = 156;      // bytes 156 to 299 are carried
inline constexpr std::size_t positions = 300;        // float pairs (x, y), cameras 0 to 3
inline constexpr std::size_t thresholds = 332;       // floats, cameras 0 to 2
inline constexpr std::size_t poly_sel = 344;         // bytes, cameras 0 to 2
inline constexpr std::size_t jig_points = 867;       // camera c point n at 867 + 112c + 8n, 14 each
inline constexpr std::size_t cam01_points = 1203;    // set s (0, 1) point n at 1203 + 88s + 8n, 11 each
inline constexpr std::size_t cam12_points = 1379;    // set s (1, 2) point n at 1379 + 88(s - 1) + 8n
inline constexpr std::size_t jig_point_count = 14;
inline constexpr std::size_t cali_point_count = 11;
// The coefficient number of slot q (0 to 5) of a polynomial: coe04 first, coe05 last.
inline constexpr unsigned coefficient_of_slot[6] = {4, 3, 2, 1, 0, 5};
}  // namespace cali_v9

// The version 9 fields, each with the name under which the version 10 form
// would carry it among the named values.
enum class cali_v9_kind {
    real,      // a 32-bit float
    select,    // an unsigned byte (polynomial selection)
    position,  // an unsigned 16-bit point position (_l, _r)
    weight,    // a point weight, a 32-bit float holding a whole number modulo 65536 (_wp)
};
struct cali_v9_field {
    std::string name;
    std::size_t offset;
    cali_v9_kind kind;
};
// Every version 9 field in the order of the record's table: the polynomial
// coefficients, the camera positions, thresholds, polynomial selections, then
// the points (jig points, the calibration points of cameras 0 and 1, of 1 and 2).
void for_each_cali_v9_field(const std::function<void(const cali_v9_field&)>& visit);

// The named values of a version 10 working record.
std::span<std::uint8_t> cali_named_values(cali_buffer work);
std::span<const std::uint8_t> cali_named_values(const_cali_buffer work);

// The working form of a record version: 6 for 5 and 6, 10 for 9 and 10, 0 for none.
std::uint8_t cali_work_version(std::uint8_t record_version);

// Fills `work` from a record as read from the module: cleared first, then by
// the record's version 5 (converted), 6 (copied), 9 (converted) or 10 (copied,
// every defined named value marked used). False for any other version, with
// `work` left cleared.
bool cali_info_to_work(cali_buffer work, const_cali_buffer rec);
// The inverse, in place: `rec` still holds the module's record and its version
// decides. 6 and 10: `work` copied over it; 9: cali_v10_to_v9. False otherwise.
bool cali_info_from_work(cali_buffer rec, const_cali_buffer work);

// Version 5 to 6 into a cleared `dst`: the fields copied, the matrix the identity.
void cali_v5_to_v6(cali_buffer dst, const_cali_buffer src);
// Version 9 to 10 into a cleared `dst`: the shared bytes and nf_cam copied, the
// version 9 fields offered to the named values under their names.
void cali_v9_to_v10(cali_buffer dst, const_cali_buffer src);
// Version 10 back to 9 over the module's version 9 record in `dst`: the shared
// bytes and nf_cam from the working record. A version 9 field whose name the
// name table defines takes its named value; every other one keeps the
// module's value, as the carried bytes do.
void cali_v10_to_v9(cali_buffer dst, const_cali_buffer work);

}  // namespace kiv
