#pragma once
// The model configuration record the simulated module holds at 0x8000 of its
// device information area, in each record version the firmware generations
// use. The byte positions are the module's own, written out here rather than
// borrowed from the host library, so that a wrong offset on either side shows.
#include <cstddef>
#include <cstdint>
#include <span>

#include "sim/module_state.hpp"

namespace kiv::sim {

inline constexpr std::size_t kModelConfigRecordSize = 4096;
// What a read announced with device-control command 8 can reach: 0x8000..0xFFFF.
inline constexpr std::size_t kModelConfigAreaSize = 0x8000;
inline constexpr std::uint16_t kCurrentModelConfigVersion = 0x103;

// True for the record versions the module has a layout for: 0x100, 0x101, 0x102, 0x103, 0x112, 0x113.
bool is_model_config_version(std::uint16_t version);

// Fills `out` (4096 bytes) with the sample record of `version` for a module
// listed as `id`. A version without a layout gets only its head (length 4096,
// the version bytes) and zeros.
void write_model_config_record(std::span<std::uint8_t> out, std::uint16_t version, UsbId id);

// The values the sample records carry, for tests that check what was read.
namespace model_config_sample {
inline constexpr std::uint8_t product = 1;
inline constexpr std::uint16_t serial_number = 0x1234;  // layout 1, at the odd offset 9
inline constexpr std::uint16_t led_delay = 500;         // layout 1 TimeDelay
inline constexpr std::uint16_t led_delay_us = 300;      // layout 2, at the odd offset 211
inline constexpr std::uint16_t bcd_device = 0x0203;
inline constexpr std::uint32_t factory_mode = 0x5A;
inline constexpr const char16_t* model_name = u"SIM-MODEL";
inline constexpr const char16_t* bar_code = u"BC0001";
inline constexpr const char16_t* manufacturer = u"SIMULATED";
inline constexpr const char16_t* product_type = u"TOUCH";
inline constexpr const char16_t* serial_num = u"SN000001";
// Behind the last named field (0x112: 325, 0x113: 405, layout 2: 510), bytes the
// host does not interpret: carried_first, carried_first + 1, ...
inline constexpr std::size_t carried_bytes = 16;
inline constexpr std::uint8_t carried_first = 0xC0;
}  // namespace model_config_sample

}  // namespace kiv::sim
