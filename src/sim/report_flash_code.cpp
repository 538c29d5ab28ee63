// Report 32, 1024 bytes, set: while the flash builder runs, raw flash bytes.
//
//   byte 0        0x20
//   bytes 1..3    0
//   bytes 4..7    address of the chunk, counted from the flash layout window at 0x20000
//   bytes 8..11   chunk length, at most 1012
//   bytes 12..    chunk data
//
// Chunks that arrive after a range check request (report 33) also feed the
// running CRC that the request's answer compares.
#include <algorithm>

#include "codec/bytes.hpp"
#include "codec/crc32.hpp"
#include "sim/module.hpp"

namespace kiv::sim {

namespace {
constexpr std::size_t kAddressAt = 4;
constexpr std::size_t kFlashLengthAt = 8;
constexpr std::size_t kFlashDataAt = 12;
constexpr std::size_t kFlashChunkMax = 1012;
constexpr std::size_t kFlashLayoutWindow = 0x20000;  // report-32 address 0 is this flash address
}  // namespace

bool SimModule::set_flash_chunk(std::span<const std::uint8_t> r) {
    if (s_.mode != FwMode::flash_builder) return false;
    const std::size_t at = kFlashLayoutWindow + codec::get_u32le(r, kAddressAt);
    const std::size_t length = codec::get_u32le(r, kFlashLengthAt);
    if (length > kFlashChunkMax || !codec::fits(s_.flash.size(), at, length)) return false;
    const auto data = r.subspan(kFlashDataAt, length);
    std::copy(data.begin(), data.end(), s_.flash.begin() + static_cast<std::ptrdiff_t>(at));
    if (range_check_.requested && at >= range_check_.start &&
        at + length <= range_check_.start + range_check_.length)
        range_check_.crc = calc_crc32_from(range_check_.crc, data.data(), static_cast<std::uint32_t>(length));
    return true;
}

}  // namespace kiv::sim
