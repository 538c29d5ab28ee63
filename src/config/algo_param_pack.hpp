#pragma once
// The fixed algorithm parameter blocks of versions 1.2, 1.3 and 1.4: an
// ordered list of 103, 105 or 185 fields with built-in names, which the
// transmitted form of a version 0x102 record carries at offset 222. They are
// filled from the named block by name.
//
// Fixed block, 1024 bytes by its length field:
//   0..1   length (1024)
//   2      minor version (2, 3 or 4)
//   3      major version (1)
//   4+4i   field i: a 32-bit float, or a signed 32-bit integer for the integer fields
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "config/algo_param.hpp"

namespace kiv {

inline constexpr std::size_t kAlgoFixedBlockBytes = 1024;
using algo_fixed_block = std::span<std::uint8_t, kAlgoFixedBlockBytes>;

struct AlgoFixedField {
    std::string_view name;  // also the parameter name looked up in the table
    bool integer;           // stored as a signed 32-bit integer, not a float
};

// The 185 fields of version 1.4; versions 1.2 and 1.3 take the first 103 and 105.
std::span<const AlgoFixedField> algo_fixed_fields();
inline constexpr std::size_t kAlgoFixedFieldsV12 = 103;
inline constexpr std::size_t kAlgoFixedFieldsV13 = 105;
inline constexpr std::size_t kAlgoFixedFieldsV14 = 185;

// Each sets the head and the version's fields from `block` through the program's
// table (an undefined name gives 0); the bytes after the last field are left as they were.
void algo_param_pack_v12(algo_fixed_block fixed, const_algo_param_block block);
void algo_param_pack_v13(algo_fixed_block fixed, const_algo_param_block block);
void algo_param_pack_v14(algo_fixed_block fixed, const_algo_param_block block);

}  // namespace kiv
