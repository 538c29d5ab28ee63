#pragma once
// Layout 2 of the model configuration record (versions 0x102 and 0x103), and
// the 3582-byte form in which a version 0x102 record is sent to the module.
// Field names are the keys of the "model configuration" section. Unlike
// layout 1, the vendor identifier comes before the product identifier.
#include <array>
#include <cstddef>
#include <cstdint>

#include "config/model_cfg.hpp"
#include "config/record_fields.hpp"

namespace kiv {

namespace layout2_off {
inline constexpr std::size_t vid = 4;  // 16 bits each, to bcd_device
inline constexpr std::size_t pid = 6;
inline constexpr std::size_t bcd_device = 8;
inline constexpr std::size_t model_name = 10;  // 40-byte texts
inline constexpr std::size_t bar_code = 50;
inline constexpr std::size_t manufacturer = 90;
inline constexpr std::size_t product_type = 130;
inline constexpr std::size_t serial_num = 170;
inline constexpr std::size_t led_async = 210;       // 8 bits
inline constexpr std::size_t led_delay_us = 211;    // 16 bits
inline constexpr std::size_t update_refresh = 213;  // 8 bits
inline constexpr std::size_t resolution_x = 214;    // 16 bits each, to physical_y
inline constexpr std::size_t resolution_y = 216;
inline constexpr std::size_t physical_x = 218;
inline constexpr std::size_t physical_y = 220;
inline constexpr std::size_t sensor_reg_table = 222;  // 72 four-byte sensor register entries
inline constexpr std::size_t algo_block = 1024;       // the named algorithm parameter block (0x103)
}  // namespace layout2_off

inline constexpr std::size_t kSensorRegEntries = 72;
inline constexpr std::size_t kSensorRegTableBytes = kSensorRegEntries * 4;
inline constexpr std::size_t kAlgoBlockBytes = 3072;

// The transmitted form of version 0x102: the identity and panel fields at their
// layout-2 offsets, an old-style algorithm block, then the sensor register table.
namespace v102_tx_off {
inline constexpr std::size_t algo_block = 222;
inline constexpr std::size_t sensor_reg_table = 3294;
}  // namespace v102_tx_off
inline constexpr std::uint16_t kV102TxLength = 3582;

struct ModelCfgLayout2 {
    std::uint16_t length = 0;
    std::uint8_t minor_version = 0;
    std::uint8_t major_version = 0;
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::uint16_t bcd_device = 0;
    RecordText model_name{};
    RecordText bar_code{};
    RecordText manufacturer{};
    RecordText product_type{};
    RecordText serial_num{};
    std::uint8_t led_async = 0;
    std::uint16_t led_delay_us = 0;
    std::uint8_t update_refresh = 0;
    std::uint16_t resolution_x = 0;
    std::uint16_t resolution_y = 0;
    std::uint16_t physical_x = 0;
    std::uint16_t physical_y = 0;
    std::array<std::uint8_t, kSensorRegTableBytes> sensor_reg_table{};

    friend bool operator==(const ModelCfgLayout2&, const ModelCfgLayout2&) = default;
};

ModelCfgLayout2 decode_layout2(const kiv_model_cfg& rec);
// Writes the head and fields up to the sensor register table; every other byte is kept.
void encode_layout2(const ModelCfgLayout2& fields, kiv_model_cfg& rec);

// Builds the transmitted form of version 0x102 from an edited layout-2 record
// into `dst`, which the caller has zero-filled. The algorithm block at offset
// 222 is left for the caller to build.
void model_cfg_to_v102(kiv_model_cfg& dst, const kiv_model_cfg& src);

}  // namespace kiv
