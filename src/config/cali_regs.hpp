#pragma once
// The register list of a version 9 or 10 calibration record (72 entries at
// byte 455) read as camera sensor settings: for each of the cameras 0 to 2
// seven switch settings, the boundaries and gains the list's boundary
// (kind 0) and gain (kind 2) registers carry.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "config/profile_values.hpp"
#include "config/sensor_dsp.hpp"

namespace kiv {

inline constexpr std::size_t kCaliCamSettings = 7;

// The settings of one camera, in their fixed order.
struct cali_cam_settings {
    enum : std::size_t { bound_l, bound_r, global_gain, color_gain, front_gain, ggh, cgh };
    std::array<switch_item, kCaliCamSettings> items{};
    switch_item& operator[](std::size_t setting) { return items[setting]; }
    const switch_item& operator[](std::size_t setting) const { return items[setting]; }
    friend bool operator==(const cali_cam_settings&, const cali_cam_settings&) = default;
};
using cali_cams_settings = std::array<cali_cam_settings, 3>;

// The settings' INI keys are "cam%u_" followed by these, in the settings' order.
inline constexpr std::array<std::string_view, kCaliCamSettings> kCaliSettingKeySuffixes = {
    "bound_l", "bound_r", "global_gain", "color_gain", "front_gain", "ggh", "cgh"};

// The largest value each setting's registers hold under their masks: 10 bits
// for a boundary (registers 7 and 8, 9 and 10), 5 for the global and colour
// gains, 4 for the front gain, 2 for each high-gain bit pair of register 0x48.
inline constexpr std::array<std::uint32_t, kCaliCamSettings> kCaliSettingMax = {0x3FF, 0x3FF, 0x1F, 0x1F,
                                                                                0x0F,  0x03,  0x03};

inline constexpr std::size_t kCaliRegListBytes = 72 * 4;

// Reads the 72-entry list into the three cameras' settings. Entries of cameras
// 3 to 7, of other kinds and of other registers are ignored; the boundary
// values gather the bits of their two registers, a later gain entry replaces
// an earlier one.
void cali_regs_parse(cali_cams_settings& settings, std::span<const std::uint8_t> list);
// Writes the whole list from the settings: eight entries per camera (24 in
// all, cameras 0, 1, 2), the other 48 zero.
void cali_regs_build(std::span<std::uint8_t> list, const cali_cams_settings& settings);
// Lays the settings over the list a module holds, changing only what they
// change: for each setting that differs from what the list gives, every entry
// of its camera, kind and register is rewritten as cali_regs_build writes it
// (or one is added behind the last entry in use when there is none). Every
// other entry stays byte for byte: those of other cameras, kinds and
// registers, and the bits outside a mask of a setting that did not change.
// False, and the list unchanged, when an entry must be added to a full list.
bool cali_regs_update(std::span<std::uint8_t> list, const cali_cams_settings& settings);
// The settings an entry carries, bit s for setting s (both high-gain bits for
// register 0x48); 0 for an entry of camera 3 to 7 or of a register no setting reads.
unsigned cali_reg_entry_settings(const sensor_reg_entry& e);

}  // namespace kiv
