#pragma once
// A minimal PNG writer for 8-bit grey images: enough to save what the camera
// images show, with no library behind it (deflate "stored" blocks only).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kiv::codec {

// The whole PNG file of a width x height grey image given line by line, one
// byte a pixel. Empty when the pixel count does not match or a side is 0.
std::vector<std::uint8_t> encode_grey_png(std::uint32_t width, std::uint32_t height,
                                          std::span<const std::uint8_t> pixels);

// The standard CRC-32 of PNG and zlib (initial and final inversion).
std::uint32_t png_crc32(std::span<const std::uint8_t> bytes);
// The Adler-32 checksum that ends a zlib stream.
std::uint32_t adler32(std::span<const std::uint8_t> bytes);

}  // namespace kiv::codec
