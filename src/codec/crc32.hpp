#pragma once
// The module's one checksum: a reflected CRC-32 (polynomial 0xEDB88320) with
// neither initial nor final inversion, so it chains by passing the last value on.
#include <cstddef>
#include <cstdint>

namespace kiv {

std::uint32_t calc_crc32(const std::uint8_t* data, std::uint32_t len);
// Continues from `crc`: calc_crc32_from(calc_crc32(A), B) == calc_crc32(A followed by B).
std::uint32_t calc_crc32_from(std::uint32_t crc, const std::uint8_t* data, std::uint32_t len);

}  // namespace kiv
