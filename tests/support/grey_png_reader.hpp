/*
 * Walks the chunks of a PNG held in memory, taking the size from IHDR and joining the IDAT data
 * until IEND. The joined stream is then inflated in one go, and the lines are copied out without
 * their filter bytes. The first check that fails ends the read, and `out` may by then be partly
 * filled.
 */
#pragma once
// Reads back the PNG files the program writes: 8-bit grey, one IDAT stream
// that zlib inflates, each line behind filter byte 0. Every chunk's CRC is
// checked.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::test {

struct GreyPng {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // line by line
    std::size_t idat_bytes = 0;        // the compressed stream's length
};

inline std::uint32_t png_be32(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    // The cast keeps bytes from 0x80 up from being sign-extended where char is signed.
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<std::uint8_t>(b.at(at + i));
    return v;
}

// False, with `why` said, for anything that is not such a file.
inline bool read_grey_png(std::string_view file, GreyPng& out, std::string* why = nullptr) {
    const auto fail = [&](const char* text) {
        if (why) *why = text;
        return false;
    };
    if (file.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8)) return fail("no PNG signature");
    std::string zlib;
    bool ended = false;
    for (std::size_t pos = 8; !ended;) {
        if (pos + 12 > file.size()) return fail("a chunk runs past the end");
        const std::uint32_t n = png_be32(file, pos);
        // The 12 bytes are length, type and CRC, 4 each. The check above keeps this subtraction
        // from wrapping: at pos 33 of a 100-byte file, n may be at most 55.
        if (n > file.size() - pos - 12) return fail("a chunk runs past the end");
        const std::string_view type = file.substr(pos + 4, 4);
        const std::string_view data = file.substr(pos + 8, n);
        // A chunk's CRC covers its type and data but not its length, hence the start at pos + 4
        // and the n + 4 bytes.
        const auto crc = crc32(0L, reinterpret_cast<const Bytef*>(file.data() + pos + 4), n + 4);
        if (crc != png_be32(file, pos + 8 + n)) return fail("a chunk's CRC is wrong");
        if (type == "IHDR") {
            if (n != 13 || data.substr(8, 5) != std::string_view("\x08\x00\x00\x00\x00", 5))
                return fail("not an 8-bit grey image");
            out.width = png_be32(data, 0);
            out.height = png_be32(data, 4);
        }
        if (type == "IDAT") zlib += data;
        ended = type == "IEND";
        pos += 12 + n;
        if (ended && pos != file.size()) return fail("bytes after IEND");
    }
    out.idat_bytes = zlib.size();
    // Every line has one filter byte before its pixels, so a 4 by 3 image must inflate to 3 * 5 =
    // 15 bytes. A longer stream makes uncompress fail, and a shorter one is caught by comparing
    // raw_size.
    std::string raw(std::size_t{out.height} * (out.width + 1), '\0');
    uLongf raw_size = static_cast<uLongf>(raw.size());
    if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &raw_size,
                   reinterpret_cast<const Bytef*>(zlib.data()), static_cast<uLong>(zlib.size())) != Z_OK ||
        raw_size != raw.size())
        return fail("the image data does not inflate to its lines");
    out.pixels.clear();
    for (std::uint32_t y = 0; y < out.height; ++y) {
        const std::size_t line = std::size_t{y} * (out.width + 1);
        if (raw[line] != 0) return fail("a line's filter is not 0");
        out.pixels.insert(out.pixels.end(), raw.begin() + static_cast<std::ptrdiff_t>(line + 1),
                          raw.begin() + static_cast<std::ptrdiff_t>(line + 1 + out.width));
    }
    return true;
}

}  // namespace kiv::test
