#pragma once
// The calibration parameter-name table: entry i names named value i of a
// version 10 calibration record (1792 floats at byte 1024). The program holds
// no definitions for it: every entry starts undefined and nothing defines
// one, so no name is ever found and the named values are never addressed by
// name; the record's values are carried as the module holds them. The table
// lives for the whole run.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kiv {

inline constexpr std::size_t kCaliParamCount = 1792;
inline constexpr std::size_t kCaliParamNameChars = 128;  // UTF-16 units compared
inline constexpr std::size_t kCaliNamedValuesBytes = kCaliParamCount * 4;

struct cali_param_entry {
    std::uint8_t defined = 0;
    std::uint8_t used = 0;  // set when a record's value was taken or stored under the name; never cleared
    std::string name;       // UTF-8
};

using cali_param_table = std::array<cali_param_entry, kCaliParamCount>;

// The program's one table.
cali_param_table& cali_param_tbl();

// The index of the first defined entry whose name equals `name` in their first
// 128 characters, or -1.
int cali_param_find(std::string_view name);
// Stores `value` as the named value of that name in `values` (the named values
// of a working record) and marks the entry used; false, nothing stored, when
// the name is not found.
bool cali_param_store(std::span<std::uint8_t> values, std::string_view name, float value);
// The named value of that name, or 0.0 when the name is not found.
float cali_param_fetch(std::span<const std::uint8_t> values, std::string_view name);
// Marks every defined entry used (a version 10 record carries all of them).
void cali_param_mark_defined_used();

}  // namespace kiv
