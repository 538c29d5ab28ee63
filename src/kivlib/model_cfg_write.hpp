#pragma once
// Writing a new model configuration into the module, and choosing the reader
// and writer that suit the module's firmware: normal code older than
// 2.2.1103.1 speaks the older commands (`*_older_fw`), that version and newer the newer ones (`*_newer_fw`).
#include <cstdint>
#include <span>

#include "hid/transport.hpp"

namespace kiv {

// A selected command. The record's first 16-bit word is its length: the
// reader is told through it how much to fetch (the older reader always fetches
// 4096 bytes and needs a buffer that large); the newer writer sends that many bytes.
using model_cfg_reader = bool (*)(kiv_handle handle, std::span<std::uint8_t> rec);
using model_cfg_writer = bool (*)(kiv_handle handle, std::span<const std::uint8_t> rec);

// Older firmware: writes the first 305 bytes of `cfg` (at least that many
// needed) with the module's own header and version string.
bool kiv_set_model_cfg_older_fw(kiv_handle handle, std::span<const std::uint8_t> cfg);
// Newer firmware: writes as many bytes of `cfg` as its length word says
// (32768 at most, and no more than `cfg` holds) with the module's own header
// and version string.
bool set_model_cfg_newer_fw(kiv_handle handle, std::span<const std::uint8_t> cfg);

// The reader for this module: the older one (kiv_get_model_cfg_older_fw) or
// get_model_cfg_newer_fw; null when its normal code version cannot be read. Every
// call asks the module again.
model_cfg_reader select_get_model_cfg(kiv_handle handle);
// The writer for this module: kiv_set_model_cfg_older_fw or set_model_cfg_newer_fw; null as above.
model_cfg_writer select_set_model_cfg(kiv_handle handle);

}  // namespace kiv
