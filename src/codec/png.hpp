#pragma once
// A PNG writer for 8-bit grey images: enough to save what the camera images
// show. The pixels are deflated by zlib.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kiv::codec {

// The whole PNG file of a width x height grey image given line by line, one
// byte a pixel. Empty when the pixel count does not match, a side is 0 or
// zlib fails.
std::vector<std::uint8_t> encode_grey_png(std::uint32_t width, std::uint32_t height,
                                          std::span<const std::uint8_t> pixels);

// The CRC-32 of PNG chunks (zlib's crc32).
std::uint32_t png_crc32(std::span<const std::uint8_t> bytes);

}  // namespace kiv::codec
