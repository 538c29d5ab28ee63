#pragma once
// The three model configuration tables that go along with the flash builder,
// one per generation of update code, each in the record layout its generation
// reads, starting with its own length word. The tables built in here are
// placeholders of ours; the product's own come as files beside the program
// (fwupdate/default_model_cfg_file.hpp).
#include <cstddef>
#include <cstdint>
#include <span>

#include "config/model_cfg.hpp"

namespace kiv {

enum class DefaultModelCfgTable {
    none,    // newer update code needs no table
    v1_0_2,  // 220 bytes, record version 0x100 in the early 220-byte form
    v1_1,    // 305 bytes, layout 1, stored version bytes 0x01, 0x00
    v1_2,    // 3582 bytes, the transmitted form of version 0x102
};

inline constexpr std::uint16_t kDefaultProductId = 0x3001;
inline constexpr std::uint16_t kDefaultV1_1ProductId = 0x0001;

// The early 220-byte form: identifiers and texts as in layout 2 but without
// bcdDevice, so every later field sits two bytes lower.
namespace v1_0_2_off {
inline constexpr std::size_t vid = 4;
inline constexpr std::size_t pid = 6;
inline constexpr std::size_t model_name = 8;  // five 40-byte texts
inline constexpr std::size_t bar_code = 48;
inline constexpr std::size_t manufacturer = 88;
inline constexpr std::size_t product_type = 128;
inline constexpr std::size_t serial_num = 168;
inline constexpr std::size_t led_async = 208;
inline constexpr std::size_t led_delay_us = 209;
inline constexpr std::size_t update_refresh = 211;
inline constexpr std::size_t resolution_x = 212;
inline constexpr std::size_t resolution_y = 214;
inline constexpr std::size_t physical_x = 216;
inline constexpr std::size_t physical_y = 218;
}  // namespace v1_0_2_off

// The placeholder's bytes, exactly its own length long; empty for none.
std::span<const std::uint8_t> default_model_cfg_bytes(DefaultModelCfgTable table);
// The name under which the choice of table is logged: "V1.0_2", "V1.1", "V1.2", "No need".
const char* default_model_cfg_name(DefaultModelCfgTable table);
// The 4096-byte buffer the module receives: the table, zeros behind it (all zeros for none).
kiv_model_cfg default_model_cfg_record(DefaultModelCfgTable table);
kiv_model_cfg default_model_cfg_record(std::span<const std::uint8_t> table);

}  // namespace kiv
