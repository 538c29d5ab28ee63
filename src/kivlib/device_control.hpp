#pragma once
// Control commands: the firmware header report (3) with its request and
// status flags, the device-control report (10), and the module reset.
#include <cstdint>
#include <functional>

#include "hid/transport.hpp"
#include "kivlib/fw_hdr.hpp"

namespace kiv {

inline constexpr std::uint8_t kReportFwHdr = 3;
inline constexpr std::size_t kReportFwHdrLen = 72;
inline constexpr std::uint8_t kReportDevCtrl = 10;
inline constexpr std::size_t kReportDevCtrlLen = 64;

// Request flags of kiv_set_fw_hdr.
namespace fw_request {
inline constexpr std::uint32_t verify_code = 2;
inline constexpr std::uint32_t reset = 4;
inline constexpr std::uint32_t check_ver_str = 8;
inline constexpr std::uint32_t check_model_cfg = 16;
}  // namespace fw_request

// Status flags of kiv_get_fw_hdr.
namespace fw_status {
inline constexpr std::uint32_t busy = 1;
inline constexpr std::uint32_t code_verified = 2;
inline constexpr std::uint32_t ver_str_ok = 4;
inline constexpr std::uint32_t model_cfg_ok = 8;
}  // namespace fw_status

// Device-control command words.
namespace dev_ctrl {
inline constexpr std::uint32_t reset = 1;
inline constexpr std::uint32_t begin_model_cfg_read = 8;
inline constexpr std::uint32_t device_version = 0x40010000;
inline constexpr std::uint32_t firmware_mode = 0x05000000;
}  // namespace dev_ctrl

// Firmware-mode answers.
namespace fw_mode {
inline constexpr std::uint32_t normal = 0x50;         // 'P'
inline constexpr std::uint32_t update = 0x58;         // 'X'
inline constexpr std::uint32_t flash_builder = 0x49;  // 'I'
}  // namespace fw_mode

inline constexpr unsigned kResetPolls = 50;
inline constexpr unsigned kResetPollPauseMs = 100;
// What one disconnect poll lasts at least, whoever shows its dot: its own
// 100 ms pause and 100 ms more, which the console's memo spends after the dot
// and the poll otherwise sleeps itself (as kScanAttemptMs).
inline constexpr unsigned kResetPollMs = 200;
static_assert(kResetPollMs > kResetPollPauseMs);

// Byte 1 of report 3 for the given request flags, and the status flags for a byte 1 read.
std::uint8_t fw_request_bits(std::uint32_t request);
std::uint32_t fw_status_flags(std::uint8_t bits);

bool kiv_get_fw_hdr(kiv_handle handle, kiv_fw_hdr* hdr, std::uint32_t* status);
bool kiv_set_fw_hdr(kiv_handle handle, const kiv_fw_hdr* hdr, std::uint32_t request);
bool kiv_set_dev_ctrl(kiv_handle handle, std::uint32_t command, std::uint32_t parameter);
bool kiv_get_dev_ctrl(kiv_handle handle, std::uint32_t* answer);
// Sends the device-version query with *value as parameter; the answer replaces it.
bool kiv_get_dev_ver(kiv_handle handle, std::uint32_t* value);
// Leaves *mode unchanged on failure.
bool kiv_get_fw_mode(kiv_handle handle, std::uint32_t* mode);
// Polls (50 times at most, each at least kResetPollMs, a "." logged each time)
// until the identifier no longer opens on any interface but those of `others`;
// false when the module was still there at the end.
bool wait_dev_disconnect(std::uint16_t vid, std::uint16_t pid, const OtherModules& others = {});
// Closes the handle, waits for the module to drop off the bus (50 polls at
// most) and come back, never taking one of `others` (noted before the reset
// was requested) for it. Shared by both reset forms; `warn_if_not_seen` adds
// the warning line.
bool wait_dev_reconnect(kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid, bool warn_if_not_seen,
                        const OtherModules& others);
// Whether the caller asks for the restart another way when a request fails
// with the module still listed (the device-control reset's header fallback).
enum class RestartFallback { none, follows };
// Makes the exchanges of a request that restarts the module (`request`, which
// logs its own failure lines) under a ModuleMayLeave guard on `handle`. True
// when the module took it, and when it failed because the module has already
// left the bus on it (its answer was lost with it: the system answered "not
// connected", or the interface is no longer listed), which is logged. False
// when the module refused it and is still there. Without a fallback the
// system is given kLeaveNoticeMs to take a departed module off its list;
// with one, the fallback's own exchanges tell.
bool request_restart(kiv_handle handle, const std::function<bool()>& request,
                     RestartFallback fallback = RestartFallback::none);
// Writes the module's header back unchanged with the reset request (a request_restart).
bool request_header_reset(kiv_handle handle);
// Resets the module; the handle slot ends up holding the reconnected module.
bool kiv_reset_dev(kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid);

}  // namespace kiv
