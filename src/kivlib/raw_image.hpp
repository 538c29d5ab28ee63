#pragma once
// One raw line image from a camera (report 6), and the 9-bit pixel format it
// comes in.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "hid/transport.hpp"

namespace kiv {

inline constexpr std::uint8_t kReportRawImage = 6;
inline constexpr std::size_t kReportRawImageLen = 1024;
inline constexpr std::size_t kRawImageChunk = kReportRawImageLen - 4;  // data bytes per report

inline constexpr std::size_t kRawImageDataSize = 6144;  // packed pixels and 384 uninterpreted bytes
inline constexpr std::size_t kRawImageSize = kRawImageDataSize + 2;  // and the 16-bit checksum
inline constexpr std::size_t kCamImageWidth = 640;
inline constexpr std::size_t kCamImageHeight = 8;
inline constexpr std::size_t kCamImagePixels = kCamImageWidth * kCamImageHeight;
inline constexpr std::size_t kCamImagePackedSize = kCamImagePixels * 9 / 8;  // 5760

inline constexpr unsigned kRawImageNotReadyMax = 30;  // not-ready answers tolerated in a row
inline constexpr unsigned kRawImageNotReadyPauseMs = 100;

/* Bits of the first little-endian word of report 6:
 *   0..7    report identifier
 *   8       host: 1 enter calibration mode, 0 leave; module: 1 the report carries data
 *   9..10   camera index (0 left, 1 right)
 *   11      zero
 *   12      host: start the image
 *   13      host: stop the image
 *   14..31  module: offset of this report's data within the image */
namespace raw_ctrl {
inline constexpr std::uint32_t data_or_calib = 1u << 8;
inline constexpr unsigned camera_shift = 9;
inline constexpr std::uint32_t camera_mask = 0x3u << camera_shift;
inline constexpr std::uint32_t start = 1u << 12;
inline constexpr std::uint32_t stop = 1u << 13;
inline constexpr unsigned offset_shift = 14;
inline constexpr std::uint32_t offset_mask = 0x3FFFFu << offset_shift;
}  // namespace raw_ctrl

// Bytes 0..6143 the image, 6144..6145 the module's byte sum of them.
struct kiv_raw_image {
    std::array<std::uint8_t, kRawImageSize> bytes{};

    std::span<const std::uint8_t> data() const { return {bytes.data(), kRawImageDataSize}; }
    std::uint16_t checksum() const;
    // The 16-bit wrapping sum of the image bytes.
    std::uint16_t computed_checksum() const;
};

// Captures one image of camera `camera` (0 left, 1 right). The module is always
// taken out of calibration mode and the image stopped once the capture began.
bool kiv_get_raw_image(kiv_handle handle, std::uint32_t camera, kiv_raw_image* image);
// With flag 0 captures and discards one left-camera image; any other flag does nothing and fails.
bool probe_raw_image(kiv_handle handle, int flag);
// Unpacks `count` 9-bit pixels (a multiple of 8) into one byte each, dropping
// each pixel's least significant bit. Stops early rather than run past either buffer.
void unpack_raw_pixels(std::span<std::uint8_t> out, std::span<const std::uint8_t> in, std::size_t count);

}  // namespace kiv
