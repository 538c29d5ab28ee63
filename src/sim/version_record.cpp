/*
 * Writes the version record into the device information area, then sets its length and CRC in the
 * header and copies it to the flash. The order matters: the CRC must be taken after the last
 * change to the record.
 */
#include "sim/version_record.hpp"

#include <algorithm>
#include <span>

#include "codec/bytes.hpp"
#include "codec/crc32.hpp"
#include "sim/default_image.hpp"
#include "sim/firmware_generation.hpp"
#include "sim/layout.hpp"

namespace kiv::sim {

void write_version_record_form(ModuleState& s, VersionRecordForm form,
                               std::optional<std::uint16_t> record_version) {
    std::span<std::uint8_t> info(s.device_info);
    auto area = info.subspan(devinfo::version_string, verstr::wide_size);
    std::size_t size = verstr::wide_size;
    if (form == VersionRecordForm::wide) {
        write_version_record(area, s.versions);
    } else {
        // The header length, the CRC and the flash copy all use this size, so the 0xFF filling
        // stays out of them.
        size = kVersionRecord8BitSize;
        std::fill(area.begin(), area.end(), std::uint8_t{0xFF});  // erased beyond the short record
        write_version_record_8bit(area.first(size), s.versions);
    }
    if (record_version) codec::put_u16le(area, 2, *record_version);

    // The header describes the record as it now is; the flash keeps its copy.
    auto header = info.subspan(devinfo::header, hdr::size);
    const std::size_t desc = hdr::version_string;
    const std::uint32_t flash_at = codec::get_u32le(header, desc + hdr::desc_offset);
    codec::put_u32le(header, desc + hdr::desc_length, static_cast<std::uint32_t>(size));
    codec::put_u32le(header, desc + hdr::desc_crc, calc_crc32(area.data(), static_cast<std::uint32_t>(size)));
    // Subtracting avoids an overflowing sum, and the first test keeps the subtraction from
    // wrapping. With 100 bytes of flash, flash_at 90 and size 20, 20 <= 10 fails and the copy is
    // skipped.
    if (flash_at <= s.flash.size() && size <= s.flash.size() - flash_at)
        std::copy_n(area.begin(), size, s.flash.begin() + flash_at);
}

}  // namespace kiv::sim
