/*
 * Decides whether firmware regions fit the flash, by arithmetic on header values alone and without
 * touching the device. A full image is turned into a list of placed regions, each tested against
 * its side of the layout window and then against the others for overlap. Code that brings no
 * layout is tested against the largest possible region, or against the room the module's own
 * header leaves. Normal code is measured in whole chunks through normal_code_span, and ends are
 * computed in 64 bits so that large header values cannot wrap round and pass.
 */
#include "fwupdate/flash_fit.hpp"

#include <array>

#include "fwupdate/check_failure.hpp"
#include "kivlib/flash.hpp"
#include "log/log.hpp"

namespace kiv {

namespace {

const char* line_end(LineEnd end) { return end == LineEnd::crlf ? "\r\n" : "\n"; }

// One region of a full image where it goes in flash.
struct PlacedRegion {
    const char* name;
    std::uint32_t address;
    std::uint32_t length;
    bool in_layout;  // written by a flash layout update
};

// The header's and boot loader's places come from the extra header, the other five from the main
// header's descriptors. The names appear in the failure messages.
std::array<PlacedRegion, 7> placed_regions(const kiv_fw_hdr& hdr, const kiv_fw_extra_hdr& extra) {
    const auto at = [&](const char* name, FwRegion r, bool in_layout) {
        const FwRegionDesc d = hdr.region(r);
        return PlacedRegion{name, d.offset, d.length, in_layout};
    };
    // The layout regions in the order they are written, then the normal code.
    return {{
        {"header", extra.fw_hdr_offset, extra.fw_hdr_length, true},
        at("version string", FwRegion::version_string, true),
        at("model config", FwRegion::model_config, true),
        at("calibration table", FwRegion::calibration, true),
        at("update code", FwRegion::update_code, true),
        {"boot loader", extra.boot_loader_offset, extra.boot_loader_length, true},
        at("normal code", FwRegion::normal_code, false),
    }};
}

// The end is exclusive, the first address after the region, so a region may start exactly where
// another ends.
std::uint64_t end_of(const PlacedRegion& r) { return std::uint64_t{r.address} + r.length; }

}  // namespace

// Rounds up to a multiple of 1020: 0 stays 0, 1 and 1020 both give 1020, and 1021 gives 2040.
// Adding in 64 bits keeps lengths near the 32-bit limit from wrapping to a small span.
std::uint64_t normal_code_span(std::uint32_t length) {
    return (std::uint64_t{length} + kCodeChunkMax - 1) / kCodeChunkMax * kCodeChunkMax;
}

// A region may end exactly at the end of flash: address 0x7f000 with length 0x1000 ends at 0x80000
// and passes, while one byte more is refused.
bool check_layout_region_in_window(const char* name, std::uint32_t address, std::uint32_t length) {
    // Below the window the report-32 address would wrap around to a huge one.
    if (address < kFlashLayoutBase) {
        log_check_failure(
            CheckKind::invalid,
            "\r\nThe %s region at flash address 0x%08x lies below the flash layout window at 0x%08x.\r\n",
            name, address, kFlashLayoutBase);
        return false;
    }
    // Past the end the flash builder refuses the write, but only after the
    // regions before it went out: the module would be left half written.
    if (std::uint64_t{address} + length > kFlashSize) {
        log_check_failure(
            CheckKind::invalid,
            "\r\nThe %s region at flash address 0x%08x (0x%08x bytes) runs past the end of the flash "
            "layout window at 0x%08x.\r\n",
            name, address, length, static_cast<unsigned>(kFlashSize));
        return false;
    }
    return true;
}

bool check_image_regions_fit(const kiv_fw_hdr& hdr, const kiv_fw_extra_hdr& extra) {
    const auto regions = placed_regions(hdr, extra);
    // An empty region is refused by its load (nothing to allocate or read).
    for (const PlacedRegion& r : regions) {
        if (r.length == 0) continue;
        if (r.in_layout) {
            if (!check_layout_region_in_window(r.name, r.address, r.length)) return false;
            continue;
        }
        if (r.address >= kFlashLayoutBase) {
            log_check_failure(
                CheckKind::invalid,
                "\r\nThe normal code region at flash address 0x%08x (0x%08x bytes) lies in the flash layout "
                "window at 0x%08x; the normal code belongs below it.\r\n",
                r.address, r.length, kFlashLayoutBase);
            return false;
        }
        // The test above has ensured that the address is below the window, so this cannot go
        // negative. At address 0x1f000 the room is 4096 bytes: 4080 bytes of code fill four chunks
        // and fit, but 4081 need five chunks, 5100 bytes, and are refused.
        const std::uint64_t room = kFlashLayoutBase - r.address;
        if (normal_code_span(r.length) > room) {
            log_check_failure(
                CheckKind::invalid,
                "\r\nThe normal code region (0x%08x bytes at flash address 0x%08x, 0x%08llx bytes in "
                "whole %zu-byte reports) does not fit below the flash layout window at 0x%08x: there is "
                "room for 0x%08llx bytes there.\r\n",
                r.length, r.address, static_cast<unsigned long long>(normal_code_span(r.length)),
                kCodeChunkMax, kFlashLayoutBase, static_cast<unsigned long long>(room));
            return false;
        }
    }
    // Visits each pair once. Normal code has already been kept below the window and the other
    // regions inside it, so an overlap found here is between two layout regions; plain lengths are
    // therefore enough, without rounding to chunks.
    for (std::size_t i = 0; i < regions.size(); ++i) {
        for (std::size_t j = i + 1; j < regions.size(); ++j) {
            const PlacedRegion& a = regions[i];
            const PlacedRegion& b = regions[j];
            if (a.length == 0 || b.length == 0 || end_of(a) <= b.address || end_of(b) <= a.address) continue;
            log_check_failure(
                CheckKind::invalid,
                "\r\nThe %s region (0x%08x bytes at flash address 0x%08x) overlaps the %s region "
                "(0x%08x bytes at flash address 0x%08x).\r\n",
                a.name, a.length, a.address, b.name, b.length, b.address);
            return false;
        }
    }
    return true;
}

bool check_normal_code_size(const char* what, std::uint32_t length, LineEnd end) {
    // Assumes the best case, code starting at address 0, where the room is 0x20000 or 131072
    // bytes. That holds 128 whole chunks, so 130560 bytes is the longest code accepted; one byte
    // more takes 129 chunks, 131580 bytes.
    if (normal_code_span(length) <= kFlashLayoutBase) return true;
    const char* nl = line_end(end);
    log_check_failure(
        CheckKind::invalid,
        "%sThe %s is 0x%08x bytes (0x%08llx in whole %zu-byte reports); no module has room for more "
        "than 0x%08x bytes of normal code.%s",
        nl, what, length, static_cast<unsigned long long>(normal_code_span(length)), kCodeChunkMax,
        kFlashLayoutBase, nl);
    return false;
}

bool check_code_fits_module(const kiv_fw_hdr& module_hdr, const char* what, std::uint32_t length,
                            LineEnd end) {
    const char* nl = line_end(end);
    const std::uint32_t start = module_hdr.region(FwRegion::normal_code).offset;
    // Must come before the room is computed: with the start inside the flash, the limit chosen
    // below is always above it and the subtraction stays positive.
    if (start >= kFlashSize) {
        log_check_failure(
            CheckKind::does_not_fit,
            "%sThe module's header puts its normal code at flash address 0x%08x, outside its flash of "
            "0x%08llx bytes.%s",
            nl, start, static_cast<unsigned long long>(kFlashSize), nl);
        return false;
    }
    // The region ends where the next one the header names begins, at the
    // window (the boot loader there is in no descriptor) or at the flash's end.
    std::uint64_t limit = start < kFlashLayoutBase ? kFlashLayoutBase : kFlashSize;
    // Lowers the limit to the nearest non-empty region above the start, whatever order the regions
    // are visited in; those at or below the start do not count. With the start at 0, update code
    // at 0x10000 and calibration at 0x18000, the limit is 0x10000, and 64 chunks or 65280 bytes
    // fit.
    for (FwRegion other :
         {FwRegion::update_code, FwRegion::calibration, FwRegion::version_string, FwRegion::model_config}) {
        const FwRegionDesc d = module_hdr.region(other);
        if (d.length != 0 && d.offset > start && d.offset < limit) limit = d.offset;
    }
    const std::uint64_t room = limit - start;
    if (normal_code_span(length) <= room) return true;
    // The kind is does_not_fit and not invalid, because the length is judged against this module's
    // header and the same code may fit another module.
    log_check_failure(
        CheckKind::does_not_fit,
        "%sThe %s is 0x%08x bytes (0x%08llx in whole %zu-byte reports), but the module's normal code "
        "region at flash address 0x%08x holds 0x%08llx bytes.%s",
        nl, what, length, static_cast<unsigned long long>(normal_code_span(length)), kCodeChunkMax, start,
        static_cast<unsigned long long>(room), nl);
    return false;
}

}  // namespace kiv
