#pragma once
// The legacy image file of the product 0x3001 module, read front to back: the
// 68-byte header, the normal code at 68 plus its offset, the calibration table
// (skipped) and the 184-byte 8-bit version-string record. Only the code is
// verified, against the normal code CRC of the header.
#include <cstdint>
#include <vector>

#include "fwupdate/image_source.hpp"
#include "kivlib/fw_hdr.hpp"
#include "kivlib/version_str.hpp"

namespace kiv {

struct fw_image_legacy {
    kiv_fw_hdr hdr;
    std::vector<std::uint8_t> normal_code;
    kiv_ver_str_8bit ver_str;
};

// Reads a legacy image; on failure the image holds no code buffer.
bool load_fw_image_legacy(ImageSource& file, fw_image_legacy* image);
// Gives back the code buffer of a loaded legacy image.
void release_fw_image(fw_image_legacy* image);

}  // namespace kiv
