#pragma once
// One firmware update from an image file: load and verify the image before
// the module is touched, open the module, settle the update type and run it.
#include <cstdint>
#include <filesystem>
#include <string>

#include "fwupdate/image_file.hpp"
#include "hid/transport.hpp"
#include "platform/input_file.hpp"

namespace kiv {

// Runs a whole update from the file at `path` for the module with these
// identifiers; `type` is an update_type value. The product 0x3001 module takes
// a legacy image and the Normal type only. The image lives until the update returned.
bool fw_update_from_file(std::uint16_t vid, std::uint16_t pid, const std::filesystem::path& path, int type);

// Opens the module (the identifiers may be replaced by another known module's),
// settles the update type and runs it on the loaded image; closes whatever
// handle the module ends up with.
bool check_update_type(std::uint16_t vid, std::uint16_t pid, const fw_image& image, int type);

// On the open module: settles the update type and runs it on the loaded image.
// The handle and identifier slots follow the module through its resets.
// `flash_builder`: as for update_type_flash_layout.
bool run_update_type(kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid, const fw_image& image,
                     int type, const std::filesystem::path& flash_builder = {});

// Resolves `path` to a full path and opens the image file there; null, with
// the log lines saying why (and *why the reason, when given), when it cannot be opened.
platform::InputFilePtr open_image_file(const std::filesystem::path& path, std::string* why = nullptr);

// The module that takes the legacy image takes no flash layout update: true
// (and the log line saying so) when `type` asks for one on it.
bool refuse_flash_layout_of_legacy_module(std::uint16_t vid, std::uint16_t pid, int type);

}  // namespace kiv
