/*
 * Builds a whole PNG in memory from 8-bit grey pixels. encode_grey_png checks the size, puts a
 * filter byte before each line and deflates the result into one zlib stream; put_chunk then
 * appends header, pixels and end mark, in that order, to one growing vector, each with its own
 * length and CRC. A refused size or a zlib error comes back as an empty vector.
 */
#include "codec/png.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>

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
    // An offset, not a pointer: the inserts below may move the vector's storage.
    const std::size_t crc_from = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_u32be(out, png_crc32({out.data() + crc_from, out.size() - crc_from}));
}

// The zlib stream of `data` at the best compression; empty if zlib fails.
std::vector<std::uint8_t> deflated(std::span<const std::uint8_t> data) {
    if (data.size() > std::numeric_limits<uLong>::max()) return {};
    // The bound is the worst case, so there is room even for pixels that do not shrink. compress2
    // then sets size to the bytes written, and the resize cuts off the rest.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<std::uint8_t> out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) !=
        Z_OK)
        return {};
    out.resize(size);
    return out;
}

}  // namespace

std::uint32_t png_crc32(std::span<const std::uint8_t> bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most 4 GiB at a time.
    while (!bytes.empty()) {
        const auto n =
            static_cast<uInt>(std::min<std::size_t>(bytes.size(), std::numeric_limits<uInt>::max()));
        crc = crc32(crc, bytes.data(), n);
        bytes = bytes.subspan(n);
    }
    return static_cast<std::uint32_t>(crc);
}

std::vector<std::uint8_t> encode_grey_png(std::uint32_t width, std::uint32_t height,
                                          std::span<const std::uint8_t> pixels) {
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and match an empty
    // span.
    if (width == 0 || height == 0 || std::uint64_t{width} * height != pixels.size()) return {};

    // Each line is preceded by its filter type, 0 (none).
    std::vector<std::uint8_t> raw;
    raw.reserve(pixels.size() + height);
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        auto line = pixels.subspan(std::size_t{y} * width, width);
        raw.insert(raw.end(), line.begin(), line.end());
    }
    const std::vector<std::uint8_t> idat = deflated(raw);
    // A zlib stream has at least a header and a checksum, so empty can only mean failure.
    if (idat.empty()) return {};

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    put_u32be(ihdr, width);
    put_u32be(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});  // 8 bits, grey, deflate, adaptive filters, no interlace
    put_chunk(out, "IHDR", ihdr);
    put_chunk(out, "IDAT", idat);
    put_chunk(out, "IEND", {});
    return out;
}

}  // namespace kiv::codec
