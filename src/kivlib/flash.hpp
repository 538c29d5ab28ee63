#pragma once
// Flash programming: the code stream of report 4, raw flash chunks of report
// 32, the update requests of report 33, and the two commands that program the
// normal code and have the module verify it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "hid/transport.hpp"
#include "kivlib/fw_hdr.hpp"

namespace kiv {

inline constexpr std::uint8_t kReportCode = 4;
inline constexpr std::size_t kReportCodeLen = 1024;
inline constexpr std::size_t kCodeChunkMax = 1020;
inline constexpr std::uint32_t kCodeAddressMask = 0x7FFFFF;  // 23-bit code address

inline constexpr std::uint8_t kReportFlash = 32;
inline constexpr std::size_t kReportFlashLen = 1024;
inline constexpr std::size_t kFlashChunkMax = 1012;

inline constexpr std::uint8_t kReportUpdateHdr = 33;
inline constexpr std::size_t kReportUpdateHdrLen = 24;

// Kinds of kiv_set_update_hdr.
namespace update_hdr_kind {
inline constexpr int range_check = 0;
inline constexpr int switch_to_update = 1;
}  // namespace update_hdr_kind

// Bytes 0 to 3 of a report-4 chunk: the report identifier, a set bit 8 and the
// chunk's code address (modulo 2^23) in bits 9 to 31.
std::uint32_t code_chunk_word(std::uint32_t address);

// Streams `len` bytes in report-4 chunks of up to 1020 bytes from code address
// `address`, waiting for the module before each chunk.
bool set_fw_code(kiv_handle handle, std::uint32_t address, const std::uint8_t* data, std::uint32_t len);
// Streams `len` bytes in report-32 chunks of up to 1012 bytes from `address`, back to back.
bool set_flash_code(kiv_handle handle, std::uint32_t address, const std::uint8_t* data, std::uint32_t len);
// set_flash_code with the arguments in the order of the flash layout update.
bool kiv_update_flash_code(kiv_handle handle, const std::uint8_t* data, std::uint32_t address,
                           std::uint32_t len);
// Report 33. Kind 1: a = update code flash offset, b = its length, c ignored.
// Any other kind: check the CRC of a range: a = start, b = length, c = expected CRC.
bool kiv_set_update_hdr(kiv_handle handle, int kind, std::uint32_t a, std::uint32_t b, std::uint32_t c);
// Reads report 33; *result = its byte 1 (1: the requested range matched).
bool kiv_get_update_hdr(kiv_handle handle, std::uint8_t* result);

// Sets a region descriptor's length to `len` and its CRC to calc_crc32 of the
// `len` bytes at `data`; the flash address stays.
void set_region_data(kiv_fw_hdr& hdr, FwRegion region, const std::uint8_t* data, std::uint32_t len);

// The end of every report-4 write once the device information is rewritten:
// ask the module to check what was written against the header (request 2),
// wait until it is free, and read its verdict (status 2). Logs `verified` or
// `failed` with the location `name`; true only when the module confirmed.
bool verify_written_code(kiv_handle handle, const kiv_fw_hdr& hdr, const char* name, const char* verified,
                         const char* failed);

// Program `len` bytes of normal code and have the module verify them. The
// records are passed on to the device-information writer (empty: the module's own).
bool kiv_set_normal_code(kiv_handle handle, std::span<const std::uint8_t> ver_str,
                         std::span<const std::uint8_t> model_cfg, const std::uint8_t* code,
                         std::uint32_t len);
// The same for older firmware: code first, then the header, through the older writer.
bool kiv_set_normal_code_older_fw(kiv_handle handle, std::span<const std::uint8_t> ver_str,
                                  std::span<const std::uint8_t> model_cfg, const std::uint8_t* code,
                                  std::uint32_t len);

}  // namespace kiv
