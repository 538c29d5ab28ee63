#pragma once
// The module side of the model configuration commands: reading the record
// through the reader that suits the module's firmware, and preparing an edited
// record for its version and writing it through the matching writer.
#include <cstdint>

#include "config/model_cfg.hpp"
#include "hid/transport.hpp"

namespace kiv {

// The device version a module answers with when the query fails.
inline constexpr std::uint16_t kDevVerWordFallback = 0x101;

// Zero-fills nothing: `buf` receives the module's record through the selected
// reader (4096 bytes asked for). False, with a message, when there is no reader
// for the module or the read failed.
bool read_model_cfg(kiv_handle handle, kiv_model_cfg& buf);
// The version word of the module's record; 0 when it cannot be read.
std::uint16_t get_model_cfg_ver(kiv_handle handle);
// The module's device version as a 16-bit word (an answer 0x00010003 gives
// 0x103); 0x101 when the query fails.
std::uint16_t get_dev_ver_word(kiv_handle handle);
// Prepares `rec` for the module's record version and writes it: 0x101 its
// first 305 bytes, 0x102 the transmitted form with the algorithm block the
// module's device version asks for, 0x103 all of it with the record and block
// versions restamped, 0x112 and 0x113 all of it unchanged. False when no
// writer or no preparation applies, or the write failed.
bool write_model_cfg(kiv_handle handle, const kiv_model_cfg& rec);

}  // namespace kiv
