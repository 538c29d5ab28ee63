#pragma once
// The sensor DSP table of a layout-2 model configuration record: 72 four-byte
// register entries at offset 222 that the firmware writes into the camera
// sensors, and its per-camera form, the "sensor dsp" section of
// "model_config.ini" (eleven switch settings for each of three cameras, keys
// "cam0_nf_dark" ... "cam2_flip", values such as "enable,12").
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "codec/bytes.hpp"
#include "config/model_cfg.hpp"
#include "config/model_cfg_layout2.hpp"
#include "config/profile_entries.hpp"
#include "config/profile_values.hpp"
#include "platform/profile_file.hpp"

namespace kiv {

// One table entry:
//   byte 0: bit 0 enable, bits 1-3 camera index (0 to 7), bits 4-7 kind
//   byte 1: sensor register address
//   byte 2: register value
//   byte 3: mask, the bits of the value that count
struct sensor_reg_entry {
    std::uint8_t flags = 0;
    std::uint8_t reg = 0;
    std::uint8_t value = 0;
    std::uint8_t mask = 0;

    bool enabled() const { return (flags & 0x01) != 0; }
    unsigned camera() const { return (flags >> 1) & 0x07; }
    unsigned kind() const { return flags >> 4; }
    friend bool operator==(const sensor_reg_entry&, const sensor_reg_entry&) = default;

    // Byte 0 from its three fields (camera 0 to 7, kind 0 to 15).
    static std::uint8_t flags_of(bool enable, unsigned camera, unsigned kind) {
        return static_cast<std::uint8_t>((enable ? 1 : 0) | (camera & 0x07) << 1 | (kind & 0x0F) << 4);
    }
    // The entry at `off` of a record (the sensor DSP table or the calibration
    // record's register list); bytes past the buffer read as zero and are not written.
    static sensor_reg_entry read(std::span<const std::uint8_t> b, std::size_t off) {
        return {codec::get_u8(b, off), codec::get_u8(b, off + 1), codec::get_u8(b, off + 2),
                codec::get_u8(b, off + 3)};
    }
    void write(std::span<std::uint8_t> b, std::size_t off) const {
        codec::put_u8(b, off, flags);
        codec::put_u8(b, off + 1, reg);
        codec::put_u8(b, off + 2, value);
        codec::put_u8(b, off + 3, mask);
    }
};
inline constexpr std::size_t kSensorRegEntrySize = 4;

// Entry `index` (0 to 71) of the record's table; index 72 and above read as zero and are not written.
sensor_reg_entry get_sensor_reg_entry(const kiv_model_cfg& rec, std::size_t index);
void put_sensor_reg_entry(kiv_model_cfg& rec, std::size_t index, const sensor_reg_entry& entry);

inline constexpr std::size_t kSensorDspCameras = 3;
inline constexpr std::size_t kSensorDspSettings = 11;

// One setting of a camera: enable flag and value (the filter setting as the size 1, 3 or 5).
using sensor_dsp_item = switch_item;

struct sensor_dsp_cam {
    std::array<sensor_dsp_item, kSensorDspSettings> items{};
    friend bool operator==(const sensor_dsp_cam&, const sensor_dsp_cam&) = default;
};

// The per-camera form: cameras 0, 1, 2.
using sensor_dsp_cams = std::array<sensor_dsp_cam, kSensorDspCameras>;

struct sensor_dsp_setting {
    std::string_view key_suffix;  // the key is "cam%u_" followed by this
    std::uint8_t kind;
    std::uint8_t reg;
    std::uint8_t mask;
};

// The eleven settings in their fixed order.
inline constexpr std::array<sensor_dsp_setting, kSensorDspSettings> kSensorDspSettingTable = {{
    {"nf_dark", 0, 0x02, 0x0f},
    {"l_touch_thrd", 0, 0x10, 0x7f},
    {"d_touch_thrd", 0, 0x11, 0x7f},
    {"d_touch_lvl", 0, 0x12, 0x7f},
    {"d_erosion_lvl", 0, 0x13, 0xff},
    {"d_dilation_lvl", 0, 0x14, 0xff},
    {"l_erosion_lvl", 0, 0x15, 0xff},
    {"l_dilation_lvl", 0, 0x16, 0xff},
    {"filter_1_3_5", 0, 0x97, 0x07},  // size 1, 3 or 5 in the file; register code 0, 1 or 2
    {"m_erosion_lvl", 0, 0x98, 0xff},
    {"flip", 2, 0x08, 0x03},
}};
inline constexpr std::size_t kSensorDspFilterSetting = 8;

inline constexpr std::string_view kSensorDspSection = "sensor dsp";

// Fills the three cameras from the record's table. Entries of cameras 3 to 7,
// of other kinds and of registers no setting has are skipped; a later entry for
// the same camera and setting wins; a camera without a filter entry gets size 1.
void sensor_dsp_from_table(sensor_dsp_cams& dst, const kiv_model_cfg& rec);
// Replaces the whole table: 33 entries (camera 0 settings 0 to 10, then camera
// 1, then 2) with the values' low 8 bits, unmasked, then 39 zero entries.
void sensor_dsp_to_table(kiv_model_cfg& rec, const sensor_dsp_cams& src);

// The 33 keys of the section (setting by setting, cameras 0, 1, 2 in each)
// from the record's table, as write_sensor_dsp writes them.
void sensor_dsp_entries(const kiv_model_cfg& rec, ProfileEntries& out);
// Writes the 33 keys of the section (setting by setting, cameras 0, 1, 2 in
// each) from the record's table; false at the first key that cannot be written.
bool write_sensor_dsp(platform::ProfileFile& file, const kiv_model_cfg& rec);
// What the setting's key takes: the sizes 1, 3 and 5 for the filter, 0 to
// the register's mask for the others.
ValueRule sensor_dsp_rule(std::size_t setting);
// Reads the 33 keys and rebuilds the record's table from them; a missing key
// gives a disabled setting with value 0. The record's entries that no key
// stands for (other cameras, registers or kinds) are kept behind the 33
// rebuilt ones, in their order. A value the setting does not take ("enabel,1",
// "enable,300" for a 4-bit register) is refused: noted in `report` (a local
// one when null, which logs it), and false with the record unchanged.
bool read_sensor_dsp(kiv_model_cfg& rec, const platform::ProfileFile& file,
                     FileValueReport* report = nullptr);

}  // namespace kiv
