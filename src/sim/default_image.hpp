#pragma once
// The module a scenario starts from when it does not say otherwise: its
// identifiers, firmware versions, flash contents, header and records.
#include <cstdint>
#include <span>

#include "sim/module_state.hpp"

namespace kiv::sim {

inline constexpr std::uint16_t kDefaultProduct = 0x3008;
inline constexpr std::uint32_t kDefaultDeviceVersion = 0x00020003;
inline constexpr const char* kDefaultBootVersion = "1.0.0000.1";
inline constexpr const char* kDefaultCodeVersion = "2.3.1204.1";

// Where the default flash layout puts things (flash addresses and lengths).
namespace default_layout {
inline constexpr std::uint32_t normal_code = 0x00000, normal_code_len = 0xC000;
inline constexpr std::uint32_t boot_loader = 0x20000, boot_loader_len = 0x4000;
inline constexpr std::uint32_t update_code = 0x24000, update_code_len = 0x8000;
inline constexpr std::uint32_t calibration = 0x3C000, calibration_len = 0x2000;
inline constexpr std::uint32_t version_string = 0x3E000;
inline constexpr std::uint32_t model_config = 0x3F000, model_config_len = 0x1000;
}  // namespace default_layout

// One module, product 0x3008 under the module vendor, normal mode, current
// firmware, a flash and header laid out as above.
ModuleState default_module_state();

// Fills flash and device information area from the versions and the mode:
// code regions, the version-string record, and a header whose descriptors
// and CRCs match them.
void build_default_image(ModuleState& s);

// The wide (0x101, 364-byte) version-string record of `v`; `out` must hold 364 bytes.
void write_version_record(std::span<std::uint8_t> out, const VersionStrings& v);

}  // namespace kiv::sim
