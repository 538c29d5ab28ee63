// Report 11, 1024 bytes, set only: one chunk of the device information area.
//
//   byte 0      11
//   bytes 1..3  0
//   bytes 4..5  area offset of the chunk
//   bytes 6..7  chunk length, at most 1016
//   bytes 8..   chunk data
//
// The chunk lands as it comes; the firmware checks the records only when the
// header report asks it to (region_checks.cpp).
#include <algorithm>

#include "codec/bytes.hpp"
#include "sim/module.hpp"

namespace kiv::sim {

namespace {
constexpr std::size_t kInfoOffsetAt = 4;
constexpr std::size_t kInfoLengthAt = 6;
constexpr std::size_t kInfoDataAt = 8;
constexpr std::size_t kInfoChunkMax = 1016;
}  // namespace

bool SimModule::set_dev_info(std::span<const std::uint8_t> r) {
    const std::size_t offset = codec::get_u16le(r, kInfoOffsetAt);
    const std::size_t length = codec::get_u16le(r, kInfoLengthAt);
    if (length > kInfoChunkMax || !codec::fits(s_.device_info.size(), offset, length)) return false;
    std::copy_n(r.begin() + kInfoDataAt, length,
                s_.device_info.begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
}

}  // namespace kiv::sim
