#pragma once
// The raw image a simulated camera delivers: 8 lines of 640 9-bit pixels,
// packed least significant bit first into 5760 bytes, 384 more bytes that
// carry nothing, and the 16-bit byte sum of all 6144.
#include <array>
#include <cstddef>
#include <cstdint>

#include "sim/diag_state.hpp"

namespace kiv::sim {

namespace cam_image {
inline constexpr std::size_t width = 640;
inline constexpr std::size_t height = 8;
inline constexpr std::size_t data_size = 6144;
inline constexpr std::size_t size = data_size + 2;  // and the checksum
}  // namespace cam_image

// The 9-bit value of pixel (x, y) of `camera` (0 left, 1 right).
std::uint16_t pattern_pixel(ImagePattern pattern, std::uint32_t camera, std::size_t x, std::size_t y);

// The whole image as the module sends it, checksum included (corrupted when asked to).
std::array<std::uint8_t, cam_image::size> camera_image(const CameraImageSettings& settings,
                                                       std::uint32_t camera);

}  // namespace kiv::sim
