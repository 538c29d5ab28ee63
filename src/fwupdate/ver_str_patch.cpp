#include "fwupdate/ver_str_patch.hpp"

#include <algorithm>
#include <cstddef>

namespace kiv {

namespace {

// Version strings are ASCII; a unit the 8-bit record cannot hold becomes '?'.
std::uint8_t to_8bit(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<std::uint8_t>(c);
    return '?';
}

}  // namespace

void patch_normal_code_version(kiv_ver_str& rec, const fw_image& image) {
    const std::u16string version = image.ver_str.wide_text(ver_which::normal);
    if (rec.record_version() != kVerStrRecord8Bit) {
        rec.set_wide_text(ver_which::normal, version);
        return;
    }
    // Writing UTF-16 at offset 124 of an 8-bit record would leave its normal
    // code field as it was and overwrite the update code's version instead.
    const std::size_t at = ver_str_8bit_offset(ver_which::normal);
    for (std::size_t i = 0; i < kVerStrChars; ++i)
        rec.bytes[at + i] = i < version.size() ? to_8bit(version[i]) : std::uint8_t{0};
}

void patch_normal_code_version(kiv_ver_str_8bit& rec, const fw_image_legacy& image) {
    const std::size_t at = ver_str_8bit_offset(ver_which::normal);
    std::copy_n(image.ver_str.bytes.begin() + at, kVerStrChars, rec.bytes.begin() + at);
}

}  // namespace kiv
