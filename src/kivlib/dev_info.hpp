#pragma once
// The device information area: the firmware header at 0x0000, the
// version-string record at 0x4000 and the model configuration at 0x8000.
// It is always rewritten as one unit through report 11 and then verified by
// the module (request 24 of the header report).
//
// Records are passed as byte spans; an empty span means "none: read the
// module's own record".
#include <cstddef>
#include <cstdint>
#include <span>

#include "hid/transport.hpp"
#include "kivlib/fw_hdr.hpp"

namespace kiv {

inline constexpr std::uint8_t kReportDevInfo = 11;
inline constexpr std::size_t kReportDevInfoLen = 1024;
inline constexpr std::size_t kDevInfoChunkMax = 1016;  // data bytes per report 11
inline constexpr unsigned kBusyReadsMax = 1000;        // header reads wait_dev_free allows

// Area offsets of the three records.
namespace dev_info_off {
inline constexpr std::uint16_t header = 0x0000;
inline constexpr std::uint16_t version_string = 0x4000;
inline constexpr std::uint16_t model_config = 0x8000;
}  // namespace dev_info_off

inline constexpr std::size_t kDevInfoVerStrLen = 364;     // version-string bytes written
inline constexpr std::size_t kDevInfoVerStrOldLen = 184;  // the 8-bit record of older firmware
inline constexpr std::size_t kDevInfoModelCfgLen = 4096;  // model configuration bytes written
inline constexpr std::size_t kDevInfoModelCfgOldLen =
    305;  // taken from a caller by the older firmware's writer
inline constexpr std::size_t kDevInfoModelCfgMax = 32768;  // longest record the newer firmware's writer takes

// Polls the header status until the module is not busy (1000 reads at most).
bool wait_dev_free(kiv_handle handle);
// Writes `len` bytes at area `offset` in report-11 chunks of at most 1016 bytes,
// waiting for the module before each; true when every chunk went out.
bool set_dev_info(kiv_handle handle, std::uint16_t offset, const std::uint8_t* data, std::uint32_t len);

// Rewrites the area and has the module check both record CRCs; true when it
// confirmed both. A given `hdr` is written (with the record lengths and CRCs
// filled in) and on success replaced by the header the module reports.
// `ver_str` needs 364 bytes and `model_cfg` 4096 when given.
bool update_dev_info(kiv_handle handle, kiv_fw_hdr* hdr, std::span<const std::uint8_t> ver_str,
                     std::span<const std::uint8_t> model_cfg);
// The same for firmware 2.2.1103.1 and newer: the model configuration goes out
// with its own length (its first 16-bit word, 32768 at most; a longer one, or
// one longer than the span, fails before any traffic).
bool update_dev_info_newer_fw(kiv_handle handle, kiv_fw_hdr* hdr, std::span<const std::uint8_t> ver_str,
                              std::span<const std::uint8_t> model_cfg);
// The same for older firmware: 184 version-string bytes and 305 model
// configuration bytes are taken from the caller, and the header lengths follow
// the records' version words.
bool update_dev_info_older_fw(kiv_handle handle, kiv_fw_hdr* hdr, std::span<const std::uint8_t> ver_str,
                              std::span<const std::uint8_t> model_cfg);

}  // namespace kiv
