#pragma once
// Naming the new normal code in the module's version-string record before the
// record is written back with the code: every update procedure patches the
// record it read from the module, never builds one of its own.
#include "fwupdate/image_file.hpp"
#include "fwupdate/legacy_image.hpp"
#include "kivlib/version_str.hpp"

namespace kiv {

// Puts the image's normal code version (its version-string copy, UTF-16 at
// offset 124, at most 60 characters) into the normal code field of `rec`, the
// rest of the field NUL. A record of the 8-bit form (record version 0x100)
// keeps its form: the text goes into its 60-byte field at offset 64 instead.
void patch_normal_code_version(kiv_ver_str& rec, const fw_image& image);

// The product 0x3001 module's record: the 60 bytes at offset 64 of the legacy
// image's record, copied as they are.
void patch_normal_code_version(kiv_ver_str_8bit& rec, const fw_image_legacy& image);

}  // namespace kiv
