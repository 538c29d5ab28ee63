#pragma once
// The flash builder file: an auxiliary firmware kept beside the program and
// installed as the module's normal code before a flash layout update. It has
// the legacy image's sequence (header, code at 68 plus its offset, a skipped
// calibration table, the version-string record) but its code and version
// string are verified against the header's CRCs.
#include <filesystem>

#include "fwupdate/image_file.hpp"
#include "fwupdate/image_source.hpp"

namespace kiv {

inline constexpr const char* kFlashBuilderFileName = "kiv_flashbuilder_r6.bin";

// The flash builder file's path beside the program; empty when the program's
// own path is unknown.
std::filesystem::path flash_builder_path();

// Finds, opens and loads the flash builder file beside the program (or `path`,
// when given) into `image` (header, code, version string area and copy); the
// file is closed again before returning. A missing program path or file fails
// before anything else.
bool load_flash_builder(fw_image* image, const std::filesystem::path& path = {});

// Reads and verifies an open flash builder file into `image`. On failure the
// image holds no buffers.
bool load_flash_builder_file(ImageSource& file, fw_image* image);

}  // namespace kiv
