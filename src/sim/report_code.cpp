// Report 4, 1024 bytes, set: while the update code runs, a chunk of normal code.
//
//   bytes 0..3  little-endian word: bits 0..7 the identifier 4, bit 8 set,
//               bits 9..31 the code address of the chunk (23 bits)
//   bytes 4..   1020 bytes of code; the report has no length field, so all
//               of them land (the header's length says how much is code)
//
// The code address counts from the normal code's flash address in the header.
// While the normal firmware runs the report carries the calibration record
// instead (report_calibration.cpp).
#include <algorithm>

#include "codec/bytes.hpp"
#include "sim/layout.hpp"
#include "sim/module.hpp"

namespace kiv::sim {

namespace {
constexpr std::size_t kCodeDataAt = 4;
constexpr std::size_t kCodeChunkBytes = 1020;
constexpr std::uint32_t kFixedBits = 0x104;  // identifier 4 and bit 8
}  // namespace

bool SimModule::set_code_chunk(std::span<const std::uint8_t> r) {
    if (s_.mode != FwMode::update) return false;
    const std::uint32_t word = codec::get_u32le(r, 0);
    if ((word & 0x1FF) != kFixedBits) return false;
    const std::size_t address = word >> 9;
    const std::size_t at = codec::get_u32le(header(), hdr::normal_code + hdr::desc_offset) + address;
    if (at >= s_.flash.size()) return false;
    const std::size_t n = std::min(kCodeChunkBytes, s_.flash.size() - at);
    std::copy_n(r.begin() + kCodeDataAt, n, s_.flash.begin() + static_cast<std::ptrdiff_t>(at));
    s_.code_verified = false;  // the code changed: verified again only on request
    return true;
}

}  // namespace kiv::sim
