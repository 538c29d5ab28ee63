/*
 * Reads and writes the length and version in a record's head, with the low byte first on any host,
 * and looks up what is known about a version.
 */
#include "config/model_cfg.hpp"

#include "codec/bytes.hpp"

namespace kiv {

std::uint16_t kiv_model_cfg::length() const { return codec::get_u16le(bytes, model_cfg_off::length); }

std::uint16_t kiv_model_cfg::version() const {
    return static_cast<std::uint16_t>(major_version() * 256u + minor_version());
}

void kiv_model_cfg::set_length(std::uint16_t length) {
    codec::put_u16le(bytes, model_cfg_off::length, length);
}

// 0x0102 is stored as 0x02 at offset 2 and 0x01 at offset 3.
void kiv_model_cfg::set_version(std::uint16_t word) {
    bytes[model_cfg_off::minor_version] = static_cast<std::uint8_t>(word & 0xFF);
    bytes[model_cfg_off::major_version] = static_cast<std::uint8_t>(word >> 8);
}

const ModelCfgVersionInfo* model_cfg_version_info(std::uint16_t word) {
    for (const auto& info : kModelCfgVersions)
        if (info.word == word) return &info;
    return nullptr;
}

}  // namespace kiv
