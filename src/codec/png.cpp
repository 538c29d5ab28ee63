#include "codec/png.hpp"

#include <algorithm>
#include <array>

#include "codec/crc32.hpp"

namespace kiv::codec {

namespace {

void put_u32be(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// Length, type, data, CRC over type and data.
void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], std::span<const std::uint8_t> data) {
    put_u32be(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t crc_from = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_u32be(out, png_crc32({out.data() + crc_from, out.size() - crc_from}));
}

// A zlib stream of stored (uncompressed) deflate blocks of at most 65535 bytes.
std::vector<std::uint8_t> zlib_stored(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out = {0x78, 0x01};  // deflate, 32 KiB window, no preset dictionary
    std::size_t pos = 0;
    do {
        const std::size_t n = std::min<std::size_t>(data.size() - pos, 0xFFFF);
        const bool last = pos + n == data.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<std::uint8_t>(n));
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        out.push_back(static_cast<std::uint8_t>(~n));
        out.push_back(static_cast<std::uint8_t>(~n >> 8));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(pos),
                   data.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < data.size());
    put_u32be(out, adler32(data));
    return out;
}

}  // namespace

std::uint32_t png_crc32(std::span<const std::uint8_t> bytes) {
    // The module's CRC is the same polynomial without the inversions.
    return ~calc_crc32_from(0xFFFFFFFFu, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

std::uint32_t adler32(std::span<const std::uint8_t> bytes) {
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : bytes) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

std::vector<std::uint8_t> encode_grey_png(std::uint32_t width, std::uint32_t height,
                                          std::span<const std::uint8_t> pixels) {
    if (width == 0 || height == 0 || std::uint64_t{width} * height != pixels.size()) return {};

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

    std::vector<std::uint8_t> ihdr;
    put_u32be(ihdr, width);
    put_u32be(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});  // 8 bits, grey, deflate, adaptive filters, no interlace
    put_chunk(out, "IHDR", ihdr);

    // Each line is preceded by its filter type, 0 (none).
    std::vector<std::uint8_t> raw;
    raw.reserve(pixels.size() + height);
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        auto line = pixels.subspan(std::size_t{y} * width, width);
        raw.insert(raw.end(), line.begin(), line.end());
    }
    put_chunk(out, "IDAT", zlib_stored(raw));
    put_chunk(out, "IEND", {});
    return out;
}

}  // namespace kiv::codec
