// Report 6, 1024 bytes, set and get: one raw camera image, streamed.
//
// Bytes 0..3 are a little-endian control word:
//   bits 0..7    the identifier 6
//   bit  8       set: 1 enter calibration mode, 0 leave it
//                get: 1 this report carries image data, 0 the image is not ready yet
//   bits 9..10   the camera (0 left, 1 right)
//   bit  12      set: start the image
//   bit  13      set: stop the image
//   bits 14..31  get: the offset of this report's data within the image
// Bytes 4..1023 of a data report carry up to 1020 bytes of the 6146-byte image.
//
// The host starts the image, enters calibration mode, reads seven data reports
// (offsets 0, 1020, ..., 6120), leaves calibration mode and stops the image.
// Before each data report the module answers "not ready" as often as the
// scenario says; it can also send a wrong offset or a wrong checksum.
#include <algorithm>
#include <cstring>

#include "codec/bytes.hpp"
#include "sim/camera_pattern.hpp"
#include "sim/module.hpp"

namespace kiv::sim {

namespace {
constexpr std::uint32_t kDataBit = 1u << 8;
constexpr std::uint32_t kStartBit = 1u << 12;
constexpr std::uint32_t kStopBit = 1u << 13;
constexpr unsigned kImageOffsetShift = 14;
constexpr std::size_t kChunk = 1020;
constexpr std::size_t kChunks = (cam_image::size + kChunk - 1) / kChunk;  // 7

std::uint32_t not_ready_answers_for(const CameraImageSettings& s, std::uint32_t camera) {
    return s.faults_hit(camera) ? s.not_ready_answers : 0;
}
}  // namespace

bool SimModule::set_camera_image(std::span<const std::uint8_t> r) {
    DiagSession& d = diag_;
    const std::uint32_t word = codec::get_u32le(r, 0);
    if (word & kStopBit) {
        d.image_started = false;
        d.calibration_mode = false;
    } else if (word & kStartBit) {
        d.image_started = true;
        d.calibration_mode = false;
        d.camera = (word >> 9) & 0x3u;
        d.image = camera_image(s_.diag.image, d.camera);
    } else if (word & kDataBit) {
        d.calibration_mode = true;
        d.next_chunk = 0;
        d.not_ready_left = not_ready_answers_for(s_.diag.image, d.camera);
    } else {
        d.calibration_mode = false;
    }
    return true;
}

bool SimModule::get_camera_image(std::span<std::uint8_t> r) {
    DiagSession& d = diag_;
    std::fill(r.begin() + 1, r.end(), std::uint8_t{0});
    std::uint32_t word = r[0] | (d.camera << 9);
    const bool streaming = d.image_started && d.calibration_mode && d.next_chunk < kChunks;
    if (!streaming || d.not_ready_left > 0) {
        if (streaming) --d.not_ready_left;
        codec::put_u32le(r, 0, word);
        return true;
    }
    std::size_t chunk = d.next_chunk;
    const CameraImageSettings& faults = s_.diag.image;
    if (faults.faults_hit(d.camera) && faults.skip_offset_at_chunk && *faults.skip_offset_at_chunk == chunk)
        ++chunk;
    const std::size_t offset = std::min(chunk * kChunk, cam_image::size);
    const std::size_t n = std::min(kChunk, cam_image::size - offset);
    std::memcpy(r.data() + 4, d.image.data() + offset, n);
    word |= kDataBit | static_cast<std::uint32_t>(offset << kImageOffsetShift);
    codec::put_u32le(r, 0, word);
    ++d.next_chunk;
    d.not_ready_left = not_ready_answers_for(faults, d.camera);
    return true;
}

}  // namespace kiv::sim
