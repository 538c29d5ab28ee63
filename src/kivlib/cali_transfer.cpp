#include "kivlib/cali_transfer.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "codec/bytes.hpp"
#include "kivlib/dev_info.hpp"
#include "kivlib/device_control.hpp"
#include "kivlib/flash.hpp"
#include "kivlib/version_str.hpp"
#include "log/log.hpp"

namespace kiv {

namespace {

/* Report 4, 1024 bytes, calibration read:
 *   0..3     one little-endian word: bits 0..7 the identifier 4, bit 8 the
 *            direction (0 read, 1 write), bits 9..31 the record offset of the
 *            data in this report
 *   4..1023  up to 1020 record bytes
 * The read is one request (set, offset 0, no data) and then fetches (get) of
 * the same report, each naming the offset of the bytes it carries. */
constexpr std::size_t kDataAt = 4;
constexpr unsigned kOffsetShift = 9;

void log_location(const char* name) { log_printf(" @ %s()\r\n", name); }

// The older reader also names the system's error code of a failed exchange.
void log_exchange_failure(const char* name, bool with_error_code) {
    if (with_error_code)
        log_printf("[0x%08x]\n", static_cast<unsigned>(platform::hid_backend().last_error().code));
    log_location(name);
}

bool read_record(kiv_handle handle, std::uint8_t* buf, std::size_t total, const char* name, bool older) {
    std::array<std::uint8_t, kReportCodeLen> report{};
    codec::put_u32le(report, 0, cali_read_word(0));
    if (!_set_feature(handle, report.data(), report.size())) {
        log_exchange_failure(name, older);
        return false;
    }
    // The older reader fetches before it tests and the newer one tests first;
    // for the older one's fixed 8192 bytes the two loops are the same.
    std::size_t received = 0;
    while (received < total) {
        report.fill(0);
        report[0] = kReportCode;
        if (!_get_feature(handle, report.data(), report.size())) {
            log_exchange_failure(name, older);
            return false;
        }
        const std::uint32_t offset = codec::get_u32le(report, 0) >> kOffsetShift;
        if (offset != received) {
            log_printf("report offset: %u, offset: %u", static_cast<unsigned>(offset),
                       static_cast<unsigned>(received));
            log_location(name);
            return false;
        }
        const std::size_t count = std::min(kCaliChunkBytes, total - received);
        std::memcpy(buf + received, report.data() + kDataAt, count);
        received += count;
    }
    return true;
}

bool write_record(kiv_handle handle, std::span<const std::uint8_t, kCaliInfoSize> rec, const char* name,
                  bool older) {
    const std::uint32_t len = codec::get_u16le(rec, 0);
    // A length word beyond the buffer would send (and checksum) bytes that are not the record's.
    if (len > kCaliInfoSize) {
        log_location(name);
        return false;
    }
    if (!wait_dev_free(handle)) {
        log_location(name);
        return false;
    }
    kiv_fw_hdr hdr;
    if (!kiv_get_fw_hdr(handle, &hdr, nullptr)) {
        log_printf("Fail to get the firmware header.");
        log_location(name);
        return false;
    }
    set_region_data(hdr, FwRegion::calibration, rec.data(), len);
    if (!kiv_set_fw_hdr(handle, &hdr, 0)) {
        log_printf("Fail to set the firmware header.");
        log_location(name);
        return false;
    }
    if (!set_fw_code(handle, 0, rec.data(), len)) {
        log_printf("Fail to set the firmware code.");
        log_location(name);
        return false;
    }
    const bool rewritten = older ? update_dev_info_older_fw(handle, &hdr, {}, {})
                                 : update_dev_info_newer_fw(handle, &hdr, {}, {});
    if (!rewritten) {
        log_printf("Fail to update the device information.");
        log_location(name);
        return false;
    }
    return verify_written_code(handle, hdr, name, "The calibration checksum verified.\n",
                               "The calibration checksum error.");
}

}  // namespace

std::uint32_t cali_read_word(std::uint32_t offset) {
    return kReportCode | ((offset & kCodeAddressMask) << kOffsetShift);
}

bool kiv_get_cali_info_older_fw(kiv_handle handle, std::span<std::uint8_t, kCaliInfoSize> buf) {
    return read_record(handle, buf.data(), kCaliInfoSize, "kiv_get_cali_info_r61", true);
}

bool get_cali_info_newer_fw(kiv_handle handle, std::span<std::uint8_t, kCaliInfoSize> buf) {
    const std::size_t total = codec::get_u16le(buf, 0);
    // The length word may say up to 65535; the buffer holds 8192.
    if (total > kCaliInfoSize) {
        log_location("get_cali_info_r156");
        return false;
    }
    return read_record(handle, buf.data(), total, "get_cali_info_r156", false);
}

bool kiv_set_cali_info_older_fw(kiv_handle handle, std::span<const std::uint8_t, kCaliInfoSize> rec) {
    return write_record(handle, rec, "kiv_set_cali_info_r61", true);
}

bool set_cali_info_newer_fw(kiv_handle handle, std::span<const std::uint8_t, kCaliInfoSize> rec) {
    return write_record(handle, rec, "set_cali_info_r156", false);
}

cali_info_reader select_get_cali_info(kiv_handle handle) {
    int result = 0;
    if (!compare_with_first_newer_firmware(handle, &result)) return nullptr;
    return result < 0 ? &kiv_get_cali_info_older_fw : &get_cali_info_newer_fw;
}

cali_info_writer select_set_cali_info(kiv_handle handle) {
    int result = 0;
    if (!compare_with_first_newer_firmware(handle, &result)) return nullptr;
    return result < 0 ? &kiv_set_cali_info_older_fw : &set_cali_info_newer_fw;
}

}  // namespace kiv
