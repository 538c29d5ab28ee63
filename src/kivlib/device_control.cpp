#include "kivlib/device_control.hpp"

#include <array>
#include <cstring>

#include "codec/bytes.hpp"
#include "log/log.hpp"
#include "log/progress.hpp"
#include "platform/clock.hpp"

namespace kiv {

using codec::get_u32le;
using codec::put_u32le;

/* Report 3, 72 bytes:
 *   0      report identifier 3
 *   1      flag bits: request bits when sent, status bits when read
 *   2..3   zero
 *   4..71  the 68-byte firmware header
 * Byte 1, bit: 0 busy (status 1), 2 code verify (request 2 / status 2),
 *   3 reset (request 4), 4 version-string CRC (request 8 / status 4),
 *   5 model-configuration CRC (request 16 / status 8). */
std::uint8_t fw_request_bits(std::uint32_t request) {
    // The flag values are not the wire bits, so each one is translated: verify_code with reset is
    // 2 + 4 = 6 and becomes 0x0C, and both CRC checks together, 24, become 0x30. Unknown flags are
    // dropped, and 0 yields 0, a header write without a request.
    std::uint8_t bits = 0;
    if (request & fw_request::verify_code) bits |= 1u << 2;
    if (request & fw_request::reset) bits |= 1u << 3;
    if (request & fw_request::check_ver_str) bits |= 1u << 4;
    if (request & fw_request::check_model_cfg) bits |= 1u << 5;
    return bits;
}

std::uint32_t fw_status_flags(std::uint8_t bits) {
    // The check bits sit where their requests were sent but map to other values: 0x30 read back
    // gives 4 + 8 = 12. Bit 3, the reset request, has no status. Each flag is added at most once,
    // so the sum equals an OR.
    std::uint32_t status = 0;
    if (bits & (1u << 0)) status += fw_status::busy;
    if (bits & (1u << 2)) status += fw_status::code_verified;
    if (bits & (1u << 4)) status += fw_status::ver_str_ok;
    if (bits & (1u << 5)) status += fw_status::model_cfg_ok;
    return status;
}

bool kiv_get_fw_hdr(kiv_handle handle, kiv_fw_hdr* hdr, std::uint32_t* status) {
    std::array<std::uint8_t, kReportFwHdrLen> report{};
    report[0] = kReportFwHdr;
    if (!_get_feature(handle, report.data(), report.size())) {
        log_printf(" @ %s()\r\n", "kiv_get_fw_hdr");
        return false;
    }
    // Both outputs are optional and are touched only after a successful read, so a caller can ask
    // for the header or the status alone.
    if (hdr) std::memcpy(hdr->bytes.data(), report.data() + 4, kFwHdrSize);
    if (status) *status = fw_status_flags(report[1]);
    return true;
}

bool kiv_set_fw_hdr(kiv_handle handle, const kiv_fw_hdr* hdr, std::uint32_t request) {
    // A null header leaves bytes 4 to 71 zero. True means only that the report went out; the
    // outcome of a requested check has to be read later through kiv_get_fw_hdr.
    std::array<std::uint8_t, kReportFwHdrLen> report{};
    report[0] = kReportFwHdr;
    report[1] = fw_request_bits(request);
    if (hdr) std::memcpy(report.data() + 4, hdr->bytes.data(), kFwHdrSize);
    if (!_set_feature(handle, report.data(), report.size())) {
        log_printf(" @ %s()\r\n", "kiv_set_fw_hdr");
        return false;
    }
    return true;
}

/* Report 10, 64 bytes, both directions:
 *   0       report identifier 10
 *   1..3    zero
 *   4..7    parameter (sent)
 *   8..11   command word (sent) / answer word (read)
 *   12..63  zero */
bool kiv_set_dev_ctrl(kiv_handle handle, std::uint32_t command, std::uint32_t parameter) {
    std::array<std::uint8_t, kReportDevCtrlLen> report{};
    report[0] = kReportDevCtrl;
    put_u32le(report, 4, parameter);
    put_u32le(report, 8, command);
    if (!_set_feature(handle, report.data(), report.size())) {
        log_printf("Fail to set dev ctrl cmd\n");
        log_printf(" @ %s()\r\n", "kiv_set_dev_ctrl");
        return false;
    }
    return true;
}

bool kiv_get_dev_ctrl(kiv_handle handle, std::uint32_t* answer) {
    if (!answer) return false;
    std::array<std::uint8_t, kReportDevCtrlLen> report{};
    report[0] = kReportDevCtrl;
    if (!_get_feature(handle, report.data(), report.size())) {
        log_printf("Fail to get dev ctrl cmd\n");
        log_printf(" @ %s()\r\n", "kiv_get_dev_ctrl");
        return false;
    }
    *answer = get_u32le(report, 8);
    return true;
}

bool kiv_get_dev_ver(kiv_handle handle, std::uint32_t* value) {
    // *value is used twice: it goes out as the parameter and then receives the answer, so the
    // caller must set it first. If either transfer fails it keeps what was sent.
    if (!value || !kiv_set_dev_ctrl(handle, dev_ctrl::device_version, *value) ||
        !kiv_get_dev_ctrl(handle, value)) {
        log_printf(" @ %s()\r\n", "kiv_get_dev_ver");
        return false;
    }
    return true;
}

bool kiv_get_fw_mode(kiv_handle handle, std::uint32_t* mode) {
    std::uint32_t answer = 0;
    if (!kiv_set_dev_ctrl(handle, dev_ctrl::firmware_mode, 0) || !kiv_get_dev_ctrl(handle, &answer)) {
        log_printf(" @ %s()\r\n", "kiv_get_fw_mode");
        return false;
    }
    if (mode) *mode = answer;
    return true;
}

bool wait_dev_disconnect(std::uint16_t vid, std::uint16_t pid, const OtherModules& others) {
    unsigned polls = 0;
    kiv_handle probe = kiv_open_dev(vid, pid, others);
    // Opening is the presence test, so each successful probe is closed before the next. With 50
    // polls of at least 200 ms, a module that never leaves holds the caller for at least 10
    // seconds.
    while (probe != kInvalidHandle && polls < kResetPolls) {
        kiv_close_dev(probe);
        // Taken before the sleep, so the pause, the dot and the progress report all count towards
        // the 200 ms. If the dot and the report take 30 ms, about 70 ms are left to sleep.
        const std::uint64_t pause_began = platform::clock().now_ms();
        platform::sleep_ms(kResetPollPauseMs);
        log_printf(".");
        report_progress({.kind = ProgressEvent::Kind::tick});
        // As long without the console's memo, whose pause after the dot counts in.
        platform::sleep_rest_of(pause_began, kResetPollMs);
        ++polls;
        probe = kiv_open_dev(vid, pid, others);
    }
    // Also reached without any poll when the very first open fails. Otherwise the last probe is
    // still open and must be closed.
    if (probe == kInvalidHandle) return true;
    kiv_close_dev(probe);
    return false;
}

bool wait_dev_reconnect(kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid, bool warn_if_not_seen,
                        const OtherModules& others) {
    kiv_close_dev(handle);
    handle = kInvalidHandle;
    log_printf("Wait the device reset.");

    // The result decides only about the warning. A module that drops off and returns between two
    // polls looks as if it never left, so the scan goes ahead either way.
    const bool disconnect_seen = wait_dev_disconnect(vid, pid, others);

    if (!_scan_dev(handle, vid, pid, others)) {
        log_printf(" Failed.\r\n");
        log_other_modules_left_alone(others);
        return false;
    }
    log_printf(" done.\r\n");
    if (warn_if_not_seen && !disconnect_seen)
        log_printf("[Warning] The disconnecting transition was not detected.\r\n");
    return true;
}

bool request_restart(kiv_handle handle, const std::function<bool()>& request, RestartFallback fallback) {
    const ModuleMayLeave guard(handle);
    if (request()) return true;
    // Where another request follows, its exchanges find out whether the
    // module has gone; the last one waits for the system to say so.
    if (!guard.left(fallback == RestartFallback::follows ? 0 : kLeaveNoticeMs)) return false;
    // The module restarts as asked; the reset's wait finds it again.
    log_printf("The module left the bus on the reset request.\r\n");
    return true;
}

bool request_header_reset(kiv_handle handle) {
    return request_restart(handle, [handle] {
        kiv_fw_hdr hdr;
        if (!kiv_get_fw_hdr(handle, &hdr, nullptr)) {
            log_printf("Fail to get the firmware header.\r\n");
            return false;
        }
        if (!kiv_set_fw_hdr(handle, &hdr, fw_request::reset)) {
            log_printf("Fail to set the firmware header.\r\n");
            return false;
        }
        return true;
    });
}

bool kiv_reset_dev(kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid) {
    // Noted while the module is still listed: another module on the bus must
    // never pass for this one when it comes back.
    const OtherModules others = note_other_modules(handle, vid, pid);
    const kiv_handle h = handle;
    // Firmware without the device-control reset takes the header's reset request.
    if (!request_restart(
            h, [h] { return kiv_set_dev_ctrl(h, dev_ctrl::reset, 0); }, RestartFallback::follows) &&
        !request_header_reset(h))
        return false;
    return wait_dev_reconnect(handle, vid, pid, true, others);
}

}  // namespace kiv
