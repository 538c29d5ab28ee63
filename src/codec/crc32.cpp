#include "codec/crc32.hpp"

#include <array>

namespace kiv {

namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;

// Slicing by 16: table[k][b] is the CRC of byte b followed by k zero bytes, so
// sixteen input bytes fold into the CRC with sixteen independent lookups. The
// input is read byte by byte, so neither host byte order nor alignment matters.
constexpr std::size_t kSlices = 16;
using Tables = std::array<std::array<std::uint32_t, 256>, kSlices>;

constexpr Tables make_tables() {
    Tables t{};
    for (std::uint32_t b = 0; b < 256; ++b) {
        std::uint32_t crc = b;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ kPolynomial : crc >> 1;
        t[0][b] = crc;
    }
    for (std::size_t k = 1; k < kSlices; ++k)
        for (std::uint32_t b = 0; b < 256; ++b) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFFu];
    return t;
}

constexpr Tables kTables = make_tables();

inline std::uint32_t load_u32le(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

}  // namespace

std::uint32_t calc_crc32_from(std::uint32_t crc, const std::uint8_t* data, std::uint32_t len) {
    const auto& t = kTables;
    const std::uint8_t* p = data;
    std::uint32_t n = len;
    for (; n >= kSlices; n -= kSlices, p += kSlices) {
        const std::uint32_t a = crc ^ load_u32le(p);
        const std::uint32_t b = load_u32le(p + 4);
        const std::uint32_t c = load_u32le(p + 8);
        const std::uint32_t d = load_u32le(p + 12);
        crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
              t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
              t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
              t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
    }
    for (; n > 0; --n, ++p) crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xFFu];
    return crc;
}

std::uint32_t calc_crc32(const std::uint8_t* data, std::uint32_t len) {
    return calc_crc32_from(0, data, len);
}

}  // namespace kiv
