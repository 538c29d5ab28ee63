// Report 4, 1024 bytes, while the normal firmware runs: the calibration record.
//
//   bytes 0..3  little-endian word: bits 0..7 the identifier 4, bit 8 the
//               direction (0 read, 1 write), bits 9..31 a record offset (23 bits)
//   bytes 4..   up to 1020 record bytes
//
// Set, direction 0: begin a read at the word's offset (the host asks for 0);
// the data bytes carry nothing. Get: the next 1020 bytes of the calibration
// area, the word naming their offset and direction 0 (zero beyond the area);
// every get advances by 1020. A get before any read request is refused.
// Set, direction 1: a chunk of the record; all 1020 bytes land at the
// calibration area plus the offset, cut at the area's end (the header's
// calibration length says how much is record). Written calibration is
// unverified (status bit 2 clear) until the next check (request bit 2).
//
// The calibration area starts at the header's calibration address.
//
// Fault "calibration_skip_offset_at_chunk" = N: in every read, data report N
// (from 0) carries the offset and data of report N + 1.
#include <algorithm>

#include "codec/bytes.hpp"
#include "sim/layout.hpp"
#include "sim/module.hpp"

namespace kiv::sim {

namespace {
constexpr std::size_t kCaliDataAt = 4;
constexpr std::size_t kCaliChunkBytes = 1020;
constexpr std::uint32_t kIdentifier = 0x04;
constexpr std::uint32_t kWriteBit = 1u << 8;
constexpr unsigned kCaliOffsetShift = 9;
constexpr std::size_t kOffsetMask = 0x7FFFFF;
}  // namespace

std::size_t SimModule::calibration_area_at() const {
    return codec::get_u32le(header(), hdr::calibration + hdr::desc_offset);
}

bool SimModule::set_calibration(std::span<const std::uint8_t> r) {
    const std::uint32_t word = codec::get_u32le(r, 0);
    if ((word & 0xFF) != kIdentifier) return false;
    const std::size_t offset = word >> kCaliOffsetShift;
    if ((word & kWriteBit) == 0) {
        calibration_read_begun_ = true;
        calibration_read_offset_ = offset;
        calibration_read_chunk_ = 0;
        return true;
    }
    calibration_read_begun_ = false;
    const std::size_t at = calibration_area_at() + offset;
    if (offset >= cali::area_size || at >= s_.flash.size()) return false;
    const std::size_t n = std::min({kCaliChunkBytes, cali::area_size - offset, s_.flash.size() - at});
    std::copy_n(r.begin() + kCaliDataAt, n, s_.flash.begin() + static_cast<std::ptrdiff_t>(at));
    s_.code_verified = false;  // the record changed: verified again only on request
    return true;
}

bool SimModule::get_calibration(std::span<std::uint8_t> r) {
    if (s_.mode != FwMode::normal || !calibration_read_begun_) return false;
    std::size_t offset = calibration_read_offset_;
    const auto& skip = s_.faults.calibration_skip_offset_at_chunk;
    if (skip && *skip == calibration_read_chunk_) offset += kCaliChunkBytes;

    codec::put_u32le(r, 0,
                     kIdentifier | static_cast<std::uint32_t>((offset & kOffsetMask) << kCaliOffsetShift));
    const std::size_t area = calibration_area_at();
    for (std::size_t i = 0; i < kCaliChunkBytes; ++i) {
        const std::size_t in_area = offset + i;
        if (in_area >= cali::area_size || area + in_area >= s_.flash.size()) break;
        r[kCaliDataAt + i] = s_.flash[area + in_area];
    }
    calibration_read_offset_ = offset + kCaliChunkBytes;
    ++calibration_read_chunk_;
    return true;
}

}  // namespace kiv::sim
