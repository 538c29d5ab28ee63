/*
 * Builds sample calibration records in a caller's area. write_calibration_record picks the writer
 * by version: 5 and 6 share one, 9 and 10 have their own but share the stretch written by
 * write_v10_shared, and other versions get a head and filler. Most field values come from
 * calibration_sample, so a test can compute the same value and compare it with what was read.
 * Stretches without a named field get carried(), which depends only on the record offset. The size
 * returned is the one put in the length word.
 */
#include "sim/calibration_record.hpp"

#include "codec/bytes.hpp"
#include "sim/firmware_generation.hpp"
#include "sim/layout.hpp"

namespace kiv::sim {

namespace {

using codec::put_u16le;
using codec::put_u32le;
using codec::put_u8;

// Filler behind the head starts at offset 4, so the three head fields have to stay within the
// first four bytes.
void put_head(std::span<std::uint8_t> b, std::uint16_t length, std::uint8_t version, std::uint8_t flags) {
    put_u16le(b, cali::length, length);
    put_u8(b, cali::version, version);
    put_u8(b, cali::flags, flags);
}

// Both bounds are offsets from the start of the record, not of a field, because the value follows
// from the position: offset 4 gets (4 * 37 + 11) % 251 + 1 = 160.
void put_carried(std::span<std::uint8_t> b, std::size_t from, std::size_t to) {
    for (std::size_t at = from; at < to; ++at) put_u8(b, at, calibration_sample::carried(at));
}

// A register entry before packing. In the record it takes four bytes, with enable, camera and kind
// sharing the first.
struct RegEntry {
    bool enable;
    std::uint8_t camera;
    std::uint8_t kind;
    std::uint8_t reg;
    std::uint8_t value;
    std::uint8_t mask;
};

void put_entry(std::span<std::uint8_t> b, std::size_t at, const RegEntry& e) {
    // Enable is bit 0, the camera starts at bit 1 and the kind at bit 4, so a camera above 7 would
    // spill into the kind. Enabled, camera 3, kind 2 gives 1 | 6 | 32 = 0x27.
    put_u8(b, at, static_cast<std::uint8_t>((e.enable ? 1 : 0) | (e.camera << 1) | (e.kind << 4)));
    put_u8(b, at + 1, e.reg);
    put_u8(b, at + 2, e.value);
    put_u8(b, at + 3, e.mask);
}

// Kind 0 carries the boundary registers (7 and 8 left, 9 and 10 right), kind 2
// the gains (0x44 front, 0x45 global, 0x46 color, 0x48 the two high-gain bits).
constexpr RegEntry kV6Registers[] = {
    {true, 0, 0, 7, 0x28, 0xFF},    {true, 0, 0, 8, 0x01, 0x03},    {true, 1, 0, 9, 0x62, 0xFF},
    {true, 1, 0, 10, 0x02, 0x03},   {true, 0, 2, 0x45, 0x12, 0x1F}, {false, 1, 2, 0x44, 0x07, 0x0F},
    {true, 1, 2, 0x48, 0x0B, 0x0F}, {true, 3, 2, 0x45, 0x1F, 0x1F},  // camera 3: no setting reads it
    {true, 0, 1, 0x30, 0x80, 0xFF},                                  // a kind and register no setting covers
};
// write_v6 stores v6_register_count as the count but copies the table by its own size, so the two
// must agree.
static_assert(std::size(kV6Registers) == calibration_sample::v6_register_count);

// Per camera: the eight entries the settings read, with bits outside the mask
// in camera 0's register 8 and camera 2's color gain disabled, plus one entry
// after each camera that the settings cannot express.
void put_v10_registers(std::span<std::uint8_t> b) {
    std::size_t at = cali::v10::reg_list;
    // Each call moves `at` on by one entry, so the order of the calls is the order in the record.
    auto add = [&](const RegEntry& e) {
        put_entry(b, at, e);
        at += cali::reg_entry_size;
    };
    constexpr std::uint8_t bound_l_high[3] = {0x05, 0x02, 0x00};
    constexpr RegEntry extra[3] = {
        {true, 3, 2, 0x45, 0x1F, 0x1F},  // camera 3
        {true, 1, 2, 0x50, 0x33, 0xFF},  // a register no setting covers
        {true, 2, 1, 0x07, 0x44, 0xFF},  // register 7 under a kind no setting reads
    };
    // Nine entries for each of three cameras make the 27 of v10_register_entries. The slots after
    // them keep the zeros written by write_v10_shared.
    for (std::uint8_t c = 0; c < 3; ++c) {
        add({true, c, 0, 7, static_cast<std::uint8_t>(100 + 30 * c), 0xFF});
        add({true, c, 0, 8, bound_l_high[c], 0x03});
        // The low byte of 600, 610 and 620. Register 10 in the next entry carries the 2 for the
        // upper bits: 600 = 2 * 256 + 88.
        add({true, c, 0, 9, static_cast<std::uint8_t>((600 + 10 * c) & 0xFF), 0xFF});
        add({true, c, 0, 10, 0x02, 0x03});
        add({true, c, 2, 0x44, static_cast<std::uint8_t>(0x0A + c), 0x0F});
        add({true, c, 2, 0x45, static_cast<std::uint8_t>(0x10 + c), 0x1F});
        add({c != 2, c, 2, 0x46, static_cast<std::uint8_t>(0x08 + c), 0x1F});
        // Two 2-bit values, c in bits 0 and 1 and c + 1 in bits 2 and 3. Camera 2 gives 2 | 3 << 2
        // = 0x0E.
        add({true, c, 2, 0x48, static_cast<std::uint8_t>((c & 3) | (((c + 1) & 3) << 2)), 0x0F});
        add(extra[c]);
    }
}

// Version 5 differs from 6 only in its length word, its version byte and the missing matrix, which
// the early return skips.
void write_v6(std::span<std::uint8_t> b, bool v5) {
    namespace s = calibration_sample;
    namespace L = cali::v6;
    put_head(b, static_cast<std::uint16_t>(v5 ? L::v5_size : L::size), v5 ? 5 : 6, 0);
    // Each point is eight bytes, x first and then y. Tables A and B have the same number of
    // points, so one loop fills both.
    for (std::size_t i = 0; i < L::points_ab; ++i) {
        codec::put_f32le(b, L::points_a + 8 * i, s::point_a(i, false));
        codec::put_f32le(b, L::points_a + 8 * i + 4, s::point_a(i, true));
        codec::put_f32le(b, L::points_b + 8 * i, s::point_b(i, false));
        codec::put_f32le(b, L::points_b + 8 * i + 4, s::point_b(i, true));
    }
    for (std::size_t c = 0; c < 2; ++c) {
        const std::size_t at = L::camera_block[c];
        // Negative values are stored as 16-bit two's complement: -123 becomes 0xFF85.
        put_u16le(b, at + cali::camera_block::value_a, static_cast<std::uint16_t>(s::camera[c].value_a));
        put_u16le(b, at + cali::camera_block::value_b, static_cast<std::uint16_t>(s::camera[c].value_b));
        put_u16le(b, at + cali::camera_block::l_boundary, s::camera[c].l_boundary);
        put_u16le(b, at + cali::camera_block::r_boundary, s::camera[c].r_boundary);
        put_u16le(b, at + cali::camera_block::value_c, s::camera[c].value_c);
        put_u8(b, at + cali::camera_block::value_d, s::camera[c].value_d);
        // Without this the byte after value_d would keep the 0xFF of the erased area.
        put_u8(b, at + cali::camera_block::value_d + 1, 0);
    }
    for (std::size_t n = 0; n < L::points_c_count; ++n) {
        codec::put_f32le(b, L::points_c + 8 * n, s::point_c(n, false));
        codec::put_f32le(b, L::points_c + 8 * n + 4, s::point_c(n, true));
    }
    put_u32le(b, L::reg_count, s::v6_register_count);
    // Entries past the count are zero, as the module's own calibration leaves them.
    for (std::size_t i = 0; i < L::reg_entries; ++i) put_u32le(b, L::reg_list + cali::reg_entry_size * i, 0);
    for (std::size_t i = 0; i < std::size(kV6Registers); ++i)
        put_entry(b, L::reg_list + cali::reg_entry_size * i, kV6Registers[i]);
    if (v5) return;
    for (std::size_t i = 0; i < s::matrix.size(); ++i) codec::put_f32le(b, L::matrix + 4 * i, s::matrix[i]);
}

// Bytes 347 to 866, the same in versions 9 and 10.
void write_v10_shared(std::span<std::uint8_t> b) {
    namespace s = calibration_sample;
    namespace L = cali::v10;
    // `fields` and `field_at` are matched by index, so a new field has to go at the same place in
    // both.
    const std::array<std::uint16_t, 3> fields[] = {s::middle_b_l,   {520, 530, 540}, {20, 21, 22},
                                                   {620, 621, 622}, {180, 190, 200}, s::exposure_us};
    const std::size_t field_at[] = {L::middle_b_l,  L::middle_b_r, L::reflect_b_l,
                                    L::reflect_b_r, L::light_avg,  L::exposure_us};
    for (std::size_t f = 0; f < std::size(fields); ++f)
        for (std::size_t c = 0; c < 3; ++c) put_u16le(b, field_at[f] + 2 * c, fields[f][c]);
    // Two 3x3 float matrices, row by row, at 36 bytes a matrix and 12 a row. Element (1, 2, 0)
    // lies 36 + 24 + 0 = 60 bytes in.
    for (std::size_t i = 0; i < 2; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            for (std::size_t k = 0; k < 3; ++k)
                codec::put_f32le(b, L::post_cali + 36 * i + 12 * j + 4 * k, s::post_cali(i, j, k));
    // The whole list is cleared before the entries go in; the other way round would wipe them.
    for (std::size_t i = 0; i < L::reg_entries; ++i) put_u32le(b, L::reg_list + cali::reg_entry_size * i, 0);
    put_v10_registers(b);
    put_u16le(b, L::nf_profile, s::nf_profile);
    put_carried(b, L::nf_profile + 2, L::shared_end);
}

void write_v10(std::span<std::uint8_t> b) {
    namespace L = cali::v10;
    put_head(b, static_cast<std::uint16_t>(L::size), 10, calibration_sample::v10_flags);
    // Filler covers the two gaps around the shared stretch, here and again after write_v10_shared.
    put_carried(b, 4, L::middle_b_l);
    write_v10_shared(b);
    put_carried(b, L::shared_end, L::named_values);
    for (std::size_t i = 0; i < L::named_value_count; ++i)
        codec::put_f32le(b, L::named_values + 4 * i, calibration_sample::named_value(i));
}

// Eight bytes a point: two 16-bit columns, then the float. The tables below step by 8 for this
// reason.
void put_point(std::span<std::uint8_t> b, std::size_t at, std::uint16_t l, std::uint16_t r, float wp) {
    put_u16le(b, at, l);
    put_u16le(b, at + 2, r);
    codec::put_f32le(b, at + 4, wp);
}

void write_v9(std::span<std::uint8_t> b) {
    namespace s = calibration_sample;
    namespace L = cali::v9;
    put_head(b, static_cast<std::uint16_t>(L::size), 9, s::v9_flags);
    put_carried(b, 4, L::poly);
    // Six floats make a polynomial of 24 bytes, two of those a camera of 48, and three cameras 144
    // bytes, which is where the filler goes on.
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t p = 0; p < 2; ++p)
            for (std::size_t q = 0; q < 6; ++q)
                codec::put_f32le(b, L::poly + 48 * c + 24 * p + 4 * q, s::poly(c, p, q));
    put_carried(b, L::poly + 144, L::positions);
    for (std::size_t c = 0; c < 4; ++c) {
        codec::put_f32le(b, L::positions + 8 * c, -15.5f + 650.25f * static_cast<float>(c));
        codec::put_f32le(b, L::positions + 8 * c + 4, -20.0f - static_cast<float>(c));
    }
    for (std::size_t c = 0; c < 3; ++c) {
        codec::put_f32le(b, L::thresholds + 4 * c, s::thresholds[c]);
        put_u8(b, L::poly_sel + c, s::poly_sel[c]);
    }
    write_v10_shared(b);
    // The stride of 112 bytes has room for 14 points per camera; more would run into the next
    // camera's.
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t n = 0; n < L::jig_point_count; ++n)
            put_point(b, L::jig_points + 112 * c + 8 * n, static_cast<std::uint16_t>(10 + 45 * n + c),
                      static_cast<std::uint16_t>(20 + 45 * n + c), 1.0f + 0.125f * static_cast<float>(n));
    // The stride of 88 bytes has room for 11 points. `set` is added to the columns so that the two
    // sets differ: the first l is 300 and 301 in cam01_points, 401 and 402 in cam12_points.
    for (std::size_t set = 0; set < 2; ++set)
        for (std::size_t n = 0; n < L::cali_point_count; ++n) {
            put_point(b, L::cam01_points + 88 * set + 8 * n, static_cast<std::uint16_t>(300 + 20 * n + set),
                      static_cast<std::uint16_t>(310 + 20 * n + set), 0.5f * static_cast<float>(set + 1));
            put_point(
                b, L::cam12_points + 88 * set + 8 * n, static_cast<std::uint16_t>(400 + 20 * n + set + 1),
                static_cast<std::uint16_t>(410 + 20 * n + set + 1), 0.25f * static_cast<float>(set + 2));
        }
}

}  // namespace

namespace calibration_sample {

// The fractions in the three point functions are multiples of 1/64, which a float holds exactly at
// small indexes.
float point_a(std::size_t i, bool y) {
    const float f = static_cast<float>(i);
    return y ? -3.25f + 0.5f * f : 12.5f + 20.015625f * f;
}
float point_b(std::size_t i, bool y) {
    const float f = static_cast<float>(i);
    return y ? 1.125f * f - 7.5f : 640.0f - 19.984375f * f;
}
float point_c(std::size_t n, bool y) {
    const float f = static_cast<float>(n);
    return y ? f * f / 64.0f : 6.5f * f - 320.0f;
}
// Each of the 18 elements adds its own amount, 0.001 to 0.018, to a diagonal of 1 or -1. Element
// (1, 0, 0) is -1 + 0.010 = -0.990.
float post_cali(std::size_t i, std::size_t j, std::size_t k) {
    const float diagonal = j == k ? (i == 0 ? 1.0f : -1.0f) : 0.0f;
    return diagonal + 0.001f * static_cast<float>(9 * i + 3 * j + k + 1);
}
float named_value(std::size_t i) { return 0.25f * static_cast<float>(i) + 0.125f; }
// Odd slots are negative. Camera 1, polynomial 1, slot 3 is -(20 + 1 + 0.375) * 0.001 = -0.021375.
float poly(std::size_t c, std::size_t p, std::size_t q) {
    const float v =
        (10.0f * static_cast<float>(c + 1) + static_cast<float>(p) + 0.125f * static_cast<float>(q)) * 1e-3f;
    return q % 2 ? -v : v;
}
// The result lies between 1 and 251, so a carried byte is neither zero nor the 0xFF of an erased
// area.
std::uint8_t carried(std::size_t at) { return static_cast<std::uint8_t>((at * 37 + 11) % 251 + 1); }

}  // namespace calibration_sample

std::uint8_t default_calibration_version(const VersionStrings& v) {
    return is_older_firmware(v) ? kOlderCalibrationVersion : kCurrentCalibrationVersion;
}

// `area` must hold the chosen layout, and the full cali::area_size for a version without one. The
// caller can cut its span to the result, as build_default_image does before taking the CRC.
std::size_t write_calibration_record(std::span<std::uint8_t> area, std::uint8_t version) {
    switch (version) {
        case 5:
            write_v6(area, true);
            return cali::v6::v5_size;
        case 6:
            write_v6(area, false);
            return cali::v6::size;
        case 9:
            write_v9(area);
            return cali::v9::size;
        case 10:
            write_v10(area);
            return cali::v10::size;
        default:
            break;
    }
    // A version without a layout here: its head and a pattern.
    put_head(area, static_cast<std::uint16_t>(cali::area_size), version, 0);
    put_carried(area, 4, cali::area_size);
    return cali::area_size;
}

}  // namespace kiv::sim
