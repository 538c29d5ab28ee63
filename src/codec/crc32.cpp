#include "codec/crc32.hpp"

namespace kiv {

std::uint32_t calc_crc32_from(std::uint32_t crc, const std::uint8_t* data, std::uint32_t len) {
    for (std::uint32_t i = 0; i < len; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

std::uint32_t calc_crc32(const std::uint8_t* data, std::uint32_t len) {
    return calc_crc32_from(0, data, len);
}

}  // namespace kiv
