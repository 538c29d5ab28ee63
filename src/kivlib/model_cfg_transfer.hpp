#pragma once
// Reading the module's model configuration record through report 9, in
// chunks of up to 1020 record bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "hid/transport.hpp"

namespace kiv {

inline constexpr std::uint8_t kReportModelCfg = 9;
inline constexpr std::size_t kReportModelCfgLen = 1024;
inline constexpr std::size_t kModelCfgChunkBytes = 1020;  // record bytes per report
inline constexpr std::size_t kModelCfgReadBytes = 4096;   // what the fixed-length readers fetch
inline constexpr std::size_t kModelCfgMaxReadBytes = 32768;

// Announces the read (device-control command 8), then fetches 4096 bytes into
// `dst`, failing when a chunk's offset is not the one expected.
bool kiv_get_model_cfg(kiv_handle handle, std::span<std::uint8_t, kModelCfgReadBytes> dst);
// Older firmware: fetches 4096 bytes without announcement or offset check.
bool kiv_get_model_cfg_older_fw(kiv_handle handle, std::span<std::uint8_t, kModelCfgReadBytes> dst);
// Newer firmware: the first 16-bit word of `dst` is the number of bytes to read
// (at most 32768 and at most dst.size()); announces, then reads with offset
// checks. The record's own length field overwrites that word.
bool get_model_cfg_newer_fw(kiv_handle handle, std::span<std::uint8_t> dst);

}  // namespace kiv
