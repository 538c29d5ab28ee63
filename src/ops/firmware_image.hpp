#pragma once
// Firmware image files: loading and verifying one for an update, and
// inspecting one without a module. Nothing here talks to a module.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fwupdate/image_file.hpp"
#include "fwupdate/image_source.hpp"
#include "fwupdate/legacy_image.hpp"
#include "ops/outcome.hpp"
#include "ops/session.hpp"

namespace kiv::ops {

enum class ImageKind {
    full,           // the full image: headers and seven regions, each with its CRC
    legacy,         // the legacy image of the module that takes one (product 0x3001)
    flash_builder,  // the flash builder file: code and version string, each with its CRC
};
// "full", "legacy", "flash-builder".
std::string_view image_kind_name(ImageKind kind);
// The kind of image a module takes for an update: the legacy image for the
// catalogue's legacy modules, the full image otherwise.
ImageKind image_kind_for(kiv_dev_id module);

// A loaded and verified image. The full image (or flash builder file) or the
// legacy image, whichever `kind` says; the other is null.
struct LoadedImage {
    ImageKind kind = ImageKind::full;
    std::shared_ptr<const fw_image> full;
    std::shared_ptr<const fw_image_legacy> legacy;
    Versions versions;  // the image's version strings
};

// Reads and verifies the image file at `path` as `kind`. With `module`, a
// full image's model configuration must name that module; without, that
// match is skipped (inspection). Talks to no module. The loader logs what it
// always logged (the headers, then the failed check). Errors:
// file_unreadable (the file cannot be opened; message: why),
// image_invalid (message: the failed check), image_for_other_module. No
// outcome lines: the command that loads the image writes its own.
Result<LoadedImage> load_image(Session& session, const std::filesystem::path& path, ImageKind kind,
                               std::optional<kiv_dev_id> module = std::nullopt);
// The same from an open source; `path` names the file in messages.
Result<LoadedImage> load_image_from(ImageSource& source, const std::filesystem::path& path, ImageKind kind,
                                    std::optional<kiv_dev_id> module);

struct ImageRegionInfo {
    std::string name;  // "normal code", "update code", "boot loader", "header copy", ...
    std::uint32_t address = 0;
    std::uint32_t length = 0;
    std::optional<std::uint32_t> crc;  // none for the header copy, which repeats the header
};

// What an image holds, as kivtool's image-info shows it.
struct ImageInfo {
    ImageKind kind = ImageKind::full;
    Versions versions;
    // Full image: its seven regions in load order, the header's mode bit
    // (true: update mode), and what its model configuration names.
    std::vector<ImageRegionInfo> regions;
    bool update_mode_bit = false;
    std::uint16_t model_config_record_version = 0;
    kiv_dev_id model_config_ids;
    // Legacy image and flash builder file: the bytes of code.
    std::size_t code_length = 0;
};

// Loads and verifies the image file at `path` without a module, as `kind`,
// or without one as the first kind that takes the file (a full image first;
// then the legacy image before the flash builder when the header gives the
// legacy module's 8-bit version-string record, else the other way round).
// When no kind takes it, the outcome is the full image's failure. Errors as
// load_image; `value` is empty after a failure.
Result<ImageInfo> inspect_image(Session& session, const std::filesystem::path& path,
                                std::optional<ImageKind> kind = std::nullopt);

}  // namespace kiv::ops
