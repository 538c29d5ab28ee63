#pragma once
// Large byte areas (flash, device information) in JSON: only the blocks that
// are not erased (0xFF), each as an offset and a hex string.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kiv::sim {

nlohmann::ordered_json encode_area(const std::vector<std::uint8_t>& area);
// Fills `area` (already sized) with 0xFF and the blocks of `j`; false and *error on a bad block.
bool decode_area(const nlohmann::json& j, std::vector<std::uint8_t>& area, const std::string& where,
                 std::string* error);

std::string to_hex(const std::uint8_t* data, std::size_t len);
// False for an odd length or a character that is not a hex digit.
bool from_hex(const std::string& text, std::vector<std::uint8_t>& out);

}  // namespace kiv::sim
