#pragma once
// One firmware update from an image file: load and verify the image before
// the module is touched, open the module, settle the update type and run it.
#include <cstdint>
#include <filesystem>

#include "fwupdate/image_file.hpp"

namespace kiv {

// Runs a whole update from the file at `path` for the module with these
// identifiers; `type` is an update_type value. The product 0x3001 module takes
// a legacy image and the Normal type only. The image lives until the update returned.
bool fw_update_from_file(std::uint16_t vid, std::uint16_t pid, const std::filesystem::path& path, int type);

// Opens the module (the identifiers may be replaced by another known module's),
// settles the update type and runs it on the loaded image; closes whatever
// handle the module ends up with.
bool check_update_type(std::uint16_t vid, std::uint16_t pid, const fw_image& image, int type);

}  // namespace kiv
