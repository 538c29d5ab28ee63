#pragma once
// The calibration record the simulated module keeps in its calibration area,
// in each record version the firmware generations use: 5, 6, 8, 9 and 10.
// The samples fill every field with values that tell fields apart (signs,
// values above 32767, bytes outside a register's mask, register entries for
// camera 3 and for registers nothing reads, carried bytes that are not zero),
// so that a field read or written at a wrong place shows.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "sim/module_state.hpp"

namespace kiv::sim {

inline constexpr std::uint8_t kCurrentCalibrationVersion = 10;
inline constexpr std::uint8_t kOlderCalibrationVersion = 6;

// The record version a module holds unless its scenario says otherwise: 6 for
// firmware older than 2.2.1103.1, 10 for current firmware.
std::uint8_t default_calibration_version(const VersionStrings& v);

// Writes the sample record of `version` at the start of `area` (the erased
// calibration area, 8192 bytes) and returns its length word. Versions 5, 6, 9
// and 10 get their layouts; any other version (8 among them) a record of 8192
// bytes with its version byte and a byte pattern behind the head.
std::size_t write_calibration_record(std::span<std::uint8_t> area, std::uint8_t version);

// The sample values, for tests that check what was read or written.
namespace calibration_sample {

struct CameraBlock {
    std::int16_t value_a;
    std::int16_t value_b;
    std::uint16_t l_boundary;
    std::uint16_t r_boundary;
    std::uint16_t value_c;
    std::uint8_t value_d;
};
inline constexpr CameraBlock camera[2] = {{-123, 456, 40, 600, 40000, 200}, {789, -1011, 35, 610, 1234, 17}};
inline constexpr std::array<float, 9> matrix = {1.5f,  -0.25f, 3.0f,      0.125f, 0.75f,
                                                -2.0f, 0.0f,   0.015625f, 1.0f};
inline constexpr std::uint32_t v6_register_count = 9;
// Point tables of versions 5 and 6: pair i of table A, B and C.
float point_a(std::size_t i, bool y);
float point_b(std::size_t i, bool y);
float point_c(std::size_t n, bool y);

inline constexpr std::uint8_t v10_flags = 0xAA;  // nf_cam 2, bits 2..7 carried
inline constexpr std::uint8_t v9_flags = 0x55;   // nf_cam 1, bits 2..7 carried
inline constexpr std::array<std::uint16_t, 3> middle_b_l = {120, 130, 140};
inline constexpr std::array<std::uint16_t, 3> exposure_us = {40000, 1500, 65535};
inline constexpr std::uint16_t nf_profile = 786;
inline constexpr std::size_t v10_register_entries = 27;  // of 72
// Element (i, j, k) of the post-calibration matrices.
float post_cali(std::size_t i, std::size_t j, std::size_t k);
// Named value i of version 10.
float named_value(std::size_t i);
// Version 9: coefficient slot q (0 to 5) of camera c, polynomial p; threshold of camera c.
float poly(std::size_t c, std::size_t p, std::size_t q);
inline constexpr std::array<float, 3> thresholds = {0.35f, 0.4f, 0.45f};
inline constexpr std::array<std::uint8_t, 3> poly_sel = {0, 1, 1};
// A carried (not interpreted) byte at record offset `at`.
std::uint8_t carried(std::size_t at);

}  // namespace calibration_sample

}  // namespace kiv::sim
