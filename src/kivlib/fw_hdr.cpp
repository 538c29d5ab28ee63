/*
 * Reads and rewrites fields of the firmware header in place, leaving the bytes around each field
 * as they were.
 */
#include "kivlib/fw_hdr.hpp"

#include "codec/bytes.hpp"

namespace kiv {

using codec::get_u32le;
using codec::put_u32le;

void kiv_fw_hdr::set_mode_bit(std::uint8_t mode) {
    auto& b = bytes[fw_hdr_off::mode_byte];
    b = static_cast<std::uint8_t>((b & ~1u) | (mode & 1u));
}

FwRegionDesc kiv_fw_hdr::region(FwRegion r) const {
    // The enumerator's value is itself a byte offset: normal_code reads words at 20, 24 and 28.
    const auto off = static_cast<std::size_t>(r);
    return {get_u32le(bytes, off), get_u32le(bytes, off + 4), get_u32le(bytes, off + 8)};
}

void kiv_fw_hdr::set_region(FwRegion r, const FwRegionDesc& d) {
    const auto off = static_cast<std::size_t>(r);
    put_u32le(bytes, off, d.offset);
    put_u32le(bytes, off + 4, d.length);
    put_u32le(bytes, off + 8, d.crc);
}

}  // namespace kiv
