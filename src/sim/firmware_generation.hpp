#pragma once
// Where the module's firmware generations behave differently. A module whose
// normal code is older than 2.2.1103.1 keeps its version strings in the
// 184-byte 8-bit record and knows no device-control reset (only the header's
// reset request); newer ones keep the 364-byte UTF-16 record.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "sim/module_state.hpp"

namespace kiv::sim {

inline constexpr std::size_t kVersionRecord8BitSize = 184;
inline constexpr std::uint16_t kVersionRecord8BitVersion = 0x100;

// a.b.c.d as a*10^12 + b*10^8 + c*10^4 + d; nothing unless all four fields are numbers.
std::optional<std::uint64_t> version_number(std::string_view text);
// A normal code version that does not parse counts as current firmware.
bool is_older_firmware(const VersionStrings& v);
// The 184-byte record of older firmware; `out` must hold 184 bytes.
void write_version_record_8bit(std::span<std::uint8_t> out, const VersionStrings& v);
// The record in the form this generation keeps; returns its length.
std::size_t write_version_record_for(std::span<std::uint8_t> out, const VersionStrings& v);

}  // namespace kiv::sim
