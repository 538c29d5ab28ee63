/*
 * Streams code to the module in chunks and has the module check what arrived. The two normal-code
 * commands share the report-4 stream and the closing verification but differ in order: one
 * announces the new length and CRC in the header before the code, the other sends the code first
 * and reads the header afterwards. In both, one header object collects the new descriptor, passes
 * through the device-information writer and ends up in the verification request. The report-32
 * stream and the report-33 requests stand apart and are not used by those commands. A failure ends
 * a sequence at once without undoing chunks already sent.
 */
#include "kivlib/flash.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "codec/bytes.hpp"
#include "codec/crc32.hpp"
#include "kivlib/dev_info.hpp"
#include "kivlib/device_control.hpp"
#include "log/log.hpp"
#include "log/progress.hpp"

namespace kiv {

using codec::put_u32le;

std::uint32_t code_chunk_word(std::uint32_t address) {
    // The mask keeps 23 bits, which the shift by 9 moves exactly into bits 9 to 31. Address 1020
    // (0x3FC) gives 0x7F800, and with bit 8 and the identifier 0x7F904; address 0x800000 wraps to
    // 0.
    return kReportCode | (1u << 8) | ((address & kCodeAddressMask) << 9);
}

/* Report 4, 1024 bytes, set:
 *   0..3     code_chunk_word(address of the chunk)
 *   4..1023  chunk data, at most 1020 bytes; there is no length field
 * Cleared once per call, so a short last chunk is followed by the previous
 * chunk's bytes. */
bool set_fw_code(kiv_handle handle, std::uint32_t address, const std::uint8_t* data, std::uint32_t len) {
    std::array<std::uint8_t, kReportCodeLen> report{};
    put_u32le(report, 0, code_chunk_word(address));
    // Rounds up: 2500 bytes give 3519 / 1020 = 3 chunks of 1020, 1020 and 460 bytes, the last
    // report still carrying 560 bytes of the one before. A length of 0 sends nothing and returns
    // true.
    const std::uint32_t chunks = (len + kCodeChunkMax - 1) / kCodeChunkMax;
    std::uint32_t written = 0;
    for (std::uint32_t sent = 0; sent < len;) {
        // The module may still be busy with the previous chunk. There is no wait after the last
        // one, so whoever talks to the module next has to wait first.
        if (!wait_dev_free(handle)) {
            log_printf(" @ %s()\r\n", "set_fw_code");
            return false;
        }
        const std::uint32_t chunk = std::min<std::uint32_t>(len - sent, kCodeChunkMax);
        put_u32le(report, 0, code_chunk_word(address + sent));
        std::memcpy(report.data() + 4, data + sent, chunk);
        if (!_set_feature(handle, report.data(), report.size())) {
            log_printf(" @ %s()\r\n", "set_fw_code");
            return false;
        }
        sent += chunk;
        report_progress({.kind = ProgressEvent::Kind::chunk, .done = ++written, .total = chunks});
    }
    return true;
}

/* Report 32, 1024 bytes, set:
 *   0        0x20
 *   1..3     zero
 *   4..7     flash address of the chunk
 *   8..11    chunk length, at most 1012
 *   12..1023 chunk data */
bool set_flash_code(kiv_handle handle, std::uint32_t address, const std::uint8_t* data, std::uint32_t len) {
    std::array<std::uint8_t, kReportFlashLen> report{};
    report[0] = kReportFlash;
    // Rounds up as for report 4: 3000 bytes give chunks of 1012, 1012 and 976.
    const std::uint32_t chunks = (len + kFlashChunkMax - 1) / kFlashChunkMax;
    std::uint32_t written = 0;
    for (std::uint32_t sent = 0; sent < len;) {
        const std::uint32_t chunk = std::min<std::uint32_t>(len - sent, kFlashChunkMax);
        put_u32le(report, 4, address + sent);
        // Because the length travels with the data, bytes left in the buffer from a longer
        // previous chunk lie outside the stated range.
        put_u32le(report, 8, chunk);
        std::memcpy(report.data() + 12, data + sent, chunk);
        if (!_set_feature(handle, report.data(), report.size())) {
            log_printf(" @ %s()\r\n", "set_flash_code");
            return false;
        }
        sent += chunk;
        report_progress({.kind = ProgressEvent::Kind::chunk, .done = ++written, .total = chunks});
    }
    return true;
}

bool kiv_update_flash_code(kiv_handle handle, const std::uint8_t* data, std::uint32_t address,
                           std::uint32_t len) {
    if (!set_flash_code(handle, address, data, len)) {
        log_printf("Fail to set the firmware code.");
        log_printf(" @ %s()\r\n", "kiv_update_flash_code");
        return false;
    }
    return true;
}

/* Report 33, 24 bytes:
 *           range check (kind 0)   switch to update (kind 1)   read back
 *   0       0x21                   0x21                        0x21
 *   1       0                      0                           1 = range matched
 *   2       1                      0
 *   3       0                      1
 *   4..7    range start            0
 *   8..11   range length           0
 *   12..15  expected CRC           0
 *   16..19  0                      update code flash offset
 *   20..23  0                      update code length */
bool kiv_set_update_hdr(kiv_handle handle, int kind, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    std::array<std::uint8_t, kReportUpdateHdrLen> report{};
    report[0] = kReportUpdateHdr;
    // Only the exact switch value takes this branch, and c is not sent there. For a range check
    // this call merely files the request; the verdict comes from a later kiv_get_update_hdr.
    if (kind == update_hdr_kind::switch_to_update) {
        report[3] = 1;
        put_u32le(report, 16, a);
        put_u32le(report, 20, b);
    } else {
        report[2] = 1;
        put_u32le(report, 4, a);
        put_u32le(report, 8, b);
        put_u32le(report, 12, c);
    }
    if (!_set_feature(handle, report.data(), report.size())) {
        log_printf(" @ %s()\r\n", "kiv_set_update_hdr");
        return false;
    }
    return true;
}

bool kiv_get_update_hdr(kiv_handle handle, std::uint8_t* result) {
    std::array<std::uint8_t, kReportUpdateHdrLen> report{};
    report[0] = kReportUpdateHdr;
    if (!_get_feature(handle, report.data(), report.size())) {
        log_printf(" @ %s()\r\n", "kiv_get_update_hdr");
        return false;
    }
    // The return value tells only that the report was read. Whether the range matched is in
    // *result, so a caller must look at both.
    if (result) *result = report[1];
    return true;
}

namespace {

constexpr const char* kVerifiedText = "The normal code checksum verified.\r\n";
// No line end here, because verify_written_code appends the location, which supplies it.
constexpr const char* kErrorText = "The normal code checksum error.";

}  // namespace

void set_region_data(kiv_fw_hdr& hdr, FwRegion region, const std::uint8_t* data, std::uint32_t len) {
    // Works on a copy of the descriptor that is stored back whole, which is how the flash address
    // survives. Only the header in memory changes; the module learns of it when the header is next
    // written.
    FwRegionDesc d = hdr.region(region);
    d.length = len;
    d.crc = calc_crc32(data, len);
    hdr.set_region(region, d);
}

bool verify_written_code(kiv_handle handle, const kiv_fw_hdr& hdr, const char* name, const char* verified,
                         const char* failed) {
    // The preceding record or code write may still be in progress, and the check must not be
    // requested before it has finished.
    if (!wait_dev_free(handle)) {
        log_printf(" @ %s()\r\n", name);
        return false;
    }
    // The header goes out with the request so that the module has the length and CRC to compare
    // the written code against.
    if (!kiv_set_fw_hdr(handle, &hdr, fw_request::verify_code)) {
        log_printf("Fail to set the firmware header.");
        log_printf(" @ %s()\r\n", name);
        return false;
    }
    // Waits for the check itself; the status bit is a verdict only once the module is no longer
    // busy.
    if (!wait_dev_free(handle)) {
        log_printf(" @ %s()\r\n", name);
        return false;
    }
    // Receives the header that comes with the status and is then discarded; only the status
    // decides.
    kiv_fw_hdr reported;
    std::uint32_t status = 0;
    if (!kiv_get_fw_hdr(handle, &reported, &status)) {
        log_printf("Fail to get the firmware header.");
        log_printf(" @ %s()\r\n", name);
        return false;
    }
    if (status & fw_status::code_verified) {
        log_printf("%s", verified);
        return true;
    }
    log_printf("%s", failed);
    log_printf(" @ %s()\r\n", name);
    return false;
}

bool kiv_set_normal_code(kiv_handle handle, std::span<const std::uint8_t> ver_str,
                         std::span<const std::uint8_t> model_cfg, const std::uint8_t* code,
                         std::uint32_t len) {
    const char* name = "kiv_set_normal_code";
    auto location = [name] { log_printf(" @ %s()\r\n", name); };

    if (!wait_dev_free(handle)) {
        location();
        return false;
    }
    kiv_fw_hdr hdr;
    if (!kiv_get_fw_hdr(handle, &hdr, nullptr)) {
        location();
        log_printf("Fail to get the firmware header.");
        return false;
    }
    // Starting from the module's own header keeps the descriptors of the other regions; only the
    // length and CRC of the normal code are replaced.
    set_region_data(hdr, FwRegion::normal_code, code, len);
    // Request 0 stores the header without starting a check, so the new length and CRC are in place
    // before the first chunk.
    if (!kiv_set_fw_hdr(handle, &hdr, 0)) {
        log_printf("Fail to set the firmware header.");
        location();
        return false;
    }
    if (!set_fw_code(handle, 0, code, len)) {
        log_printf("Fail to set the firmware code.");
        location();
        return false;
    }
    // On success hdr is replaced by the header the module reports, now with the record lengths and
    // CRCs, and that version goes into the verification below. Passing an older copy there would
    // write outdated record fields back.
    if (!update_dev_info(handle, &hdr, ver_str, model_cfg)) {
        log_printf("Fail to update the device information.");
        location();
        return false;
    }
    return verify_written_code(handle, hdr, name, kVerifiedText, kErrorText);
}

bool kiv_set_normal_code_older_fw(kiv_handle handle, std::span<const std::uint8_t> ver_str,
                                  std::span<const std::uint8_t> model_cfg, const std::uint8_t* code,
                                  std::uint32_t len) {
    const char* name = "kiv_set_normal_code_r61";
    // Log lines from this path carry this text rather than the function's name.
    auto location = [name] { log_printf(" @ %s()\r\n", name); };

    log_printf("Write code to the flash");
    if (!set_fw_code(handle, 0, code, len)) {
        log_printf("Fail to set the firmware code.");
        location();
        return false;
    }
    log_printf("...done.\r\n");
    // set_fw_code returns right after its last chunk, so the module may still be busy when the
    // header is about to be read.
    if (!wait_dev_free(handle)) return false;
    kiv_fw_hdr hdr;
    if (!kiv_get_fw_hdr(handle, &hdr, nullptr)) {
        log_printf("Fail to get the firmware header.");
        location();
        return false;
    }
    // No header has been written so far on this path; the new length and CRC first reach the
    // module through the device-information writer called next.
    set_region_data(hdr, FwRegion::normal_code, code, len);
    if (!update_dev_info_older_fw(handle, &hdr, ver_str, model_cfg)) {
        log_printf("Fail to update the device information.");
        location();
        return false;
    }
    return verify_written_code(handle, hdr, name, kVerifiedText, kErrorText);
}

}  // namespace kiv
