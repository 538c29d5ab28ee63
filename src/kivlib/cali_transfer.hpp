#pragma once
// Moving the module's calibration record between the module and an 8192-byte
// buffer: read through report 4 in its read direction, written through the
// report-4 code stream and checked by the module against the calibration
// length and CRC of the firmware header. Two generations of each operation;
// the selectors pick the one the module's normal-code version speaks.
#include <cstddef>
#include <cstdint>
#include <span>

#include "hid/transport.hpp"

namespace kiv {

inline constexpr std::size_t kCaliInfoSize = 8192;    // the record buffer, filled from byte 0
inline constexpr std::size_t kCaliChunkBytes = 1020;  // record bytes per report 4

// Bytes 0 to 3 of a report 4 in the read direction: the identifier 4, bit 8
// clear, and the record offset (modulo 2^23) in bits 9 to 31.
std::uint32_t cali_read_word(std::uint32_t offset);

// Older firmware: reads all 8192 bytes into `buf`, whatever the record's length says.
bool kiv_get_cali_info_older_fw(kiv_handle handle, std::span<std::uint8_t, kCaliInfoSize> buf);
// Firmware 2.2.1103.1 and newer: reads as many bytes as the first 16-bit word
// of `buf` says (0: the request only). A word above 8192 fails before any traffic.
bool get_cali_info_newer_fw(kiv_handle handle, std::span<std::uint8_t, kCaliInfoSize> buf);

// Writes the record's first `len` bytes, `len` being its own length word, with
// the header's calibration length and CRC, rewrites the device information
// through the older writer and has the module check the record; true only
// when the module reported the checksum matched. A length word above 8192
// fails before any traffic.
bool kiv_set_cali_info_older_fw(kiv_handle handle, std::span<const std::uint8_t, kCaliInfoSize> rec);
// The same through the newer device-information writer.
bool set_cali_info_newer_fw(kiv_handle handle, std::span<const std::uint8_t, kCaliInfoSize> rec);

using cali_info_reader = bool (*)(kiv_handle, std::span<std::uint8_t, kCaliInfoSize>);
using cali_info_writer = bool (*)(kiv_handle, std::span<const std::uint8_t, kCaliInfoSize>);

// The reader for this module: the older firmware's one when its normal code is older than
// 2.2.1103.1, the newer one otherwise; null when the version cannot be read.
cali_info_reader select_get_cali_info(kiv_handle handle);
// The writer, by the same rule.
cali_info_writer select_set_cali_info(kiv_handle handle);

}  // namespace kiv
