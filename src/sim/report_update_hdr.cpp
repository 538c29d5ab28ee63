// Report 33, 24 bytes: requests to the flash builder, and the range check's answer.
//
//   set, range check:        byte 2 = 1; bytes 4..7 range start (flash address),
//                            8..11 range length, 12..15 the expected CRC
//   set, switch to update:   byte 3 = 1; bytes 16..19 update code flash offset,
//                            20..23 update code length
//   get:                     byte 1 = 1 when the CRC of what was written into
//                            the range since the request matched, else 0
//
// The flash builder checks what it received, in the order received: the host
// chains the CRC over its regions the same way.
#include "codec/bytes.hpp"
#include "sim/module.hpp"

namespace kiv::sim {

namespace {
constexpr std::size_t kResultAt = 1;
constexpr std::size_t kRangeCheckAt = 2;
constexpr std::size_t kSwitchAt = 3;
}  // namespace

bool SimModule::set_update_hdr(std::span<const std::uint8_t> r) {
    if (s_.mode != FwMode::flash_builder) return false;
    if (r[kRangeCheckAt] == 1) {
        range_check_ = {};
        range_check_.requested = true;
        range_check_.start = codec::get_u32le(r, 4);
        range_check_.length = codec::get_u32le(r, 8);
        range_check_.expected = codec::get_u32le(r, 12);
        return true;
    }
    if (r[kSwitchAt] == 1) {
        const std::size_t offset = codec::get_u32le(r, 16);
        const std::size_t length = codec::get_u32le(r, 20);
        if (!codec::fits(s_.flash.size(), offset, length)) return false;
        // The flash builder hands over to the update code whatever the header's mode bit says.
        start_update_code_once_ = true;
        request_reset();
        return true;
    }
    return false;
}

bool SimModule::get_update_hdr(std::span<std::uint8_t> r) {
    if (s_.mode != FwMode::flash_builder) return false;
    const bool matched = range_check_.requested && range_check_.crc == range_check_.expected;
    r[kResultAt] = matched && !s_.faults.fail_checks.flash_layout ? 1 : 0;
    return true;
}

}  // namespace kiv::sim
