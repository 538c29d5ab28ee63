#pragma once
// Builds firmware image files from their parts, with every descriptor and CRC
// computed: full images, legacy images of the product 0x3001 module and flash
// builder files. Tests, fuzz seeds, the demo and the kivimage tool make the
// images they need with it; no image is ever checked in as a blob.
//
// The byte layouts are written out here on their own, not borrowed from the
// loaders, so that a test of a loader against these files checks both sides.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/module_vendor.hpp"

namespace kiv::imagebuild {

using Bytes = std::vector<std::uint8_t>;

// The installed flash builder is recognised by the simulated module by these
// bytes at the start of its code.
inline constexpr std::string_view kFlashBuilderMarker = "KIVFLASHBUILDER";

// `size` reproducible bytes standing in for code or data; `seed` tells regions apart.
Bytes pattern_bytes(std::size_t size, std::uint32_t seed);
// Flash builder code: the marker at offset 0, pattern bytes behind it.
Bytes flash_builder_code(std::size_t size);

struct Versions {
    std::string boot = "1.0.0000.1";
    std::string normal = "2.3.1311.2";
    std::string update = "2.3.1311.2";
};
// The 364-byte version-string record, record version 0x101, UTF-16 text
// (ASCII expected; each string cut to its 60-character field).
Bytes ver_str_wide(const Versions& v);
// The 184-byte record of older firmware, record version 0x100, 8-bit text.
Bytes ver_str_8bit(const Versions& v);

// A model configuration record of `length` bytes (length word = `length`)
// with the version word and the identifiers where its layout keeps them:
// product at 4 and vendor at 6 for layout 1 (0x100, 0x101, 0x112, 0x113),
// vendor at 4 and product at 6 otherwise. Other bytes are zero.
Bytes model_cfg_record(std::uint16_t version, std::uint16_t vid, std::uint16_t pid, std::uint16_t length);

// A region placed at a flash address.
struct Region {
    std::uint32_t address = 0;
    Bytes bytes;
};

// The parts of a full image. The header copy is the file's 68-byte header,
// padded with 0xFF to header_copy_length.
struct FullImage {
    std::uint32_t head_word = 0;
    std::uint8_t mode_byte = 0;  // bit 0: 1 update mode
    Region normal_code;
    Region update_code;
    Region boot_loader;
    Region version_string;
    Region model_config;
    Region calibration;
    std::uint32_t header_copy_address = 0;
    std::uint32_t header_copy_length = 68;
};

// The identifiers the image's model configuration names.
struct ImageIdentity {
    std::uint16_t vid = platform::kModuleVendorId;
    std::uint16_t pid = 0x3008;
    std::uint16_t model_cfg_version = 0x103;
};

// A valid image with small regions at the simulated module's flash addresses:
// normal code 0x0, boot loader 0x20000, update code 0x24000, calibration
// 0x3C000, header copy 0x3D000, version string 0x3E000, model config 0x3F000.
FullImage default_full_image(const ImageIdentity& id, const Versions& v,
                             std::size_t normal_code_size = 0x1000);
// The normal code at flash address 0, the other regions back to back from the
// flash layout window's start at 0x20000 (the smallest files a module takes: fuzz seeds).
void pack_regions(FullImage& image);

// The 68-byte header and 20-byte extra header the parts call for.
Bytes full_image_header(const FullImage& image);
Bytes full_image_extra_header(const FullImage& image);
// The file: both headers, then every region at file offset 88 + its address,
// gaps 0xFF. False with *error set when regions overlap.
bool build_full_image(const FullImage& image, Bytes* out, std::string* error);

// The legacy image: header, normal code at 68 + normal_code_offset, the
// calibration table, the 184-byte version-string record.
struct LegacyImage {
    std::uint32_t normal_code_offset = 0;  // bytes between the header and the code
    Bytes normal_code;
    Bytes calibration;
    Bytes ver_str;  // 184 bytes
};
LegacyImage default_legacy_image(const Versions& v, std::size_t normal_code_size = 0x1000);
Bytes build_legacy_image(const LegacyImage& image);

// The flash builder file: the legacy sequence with a version-string record of
// the header's version string length (364 for the wide form).
struct FlashBuilderFile {
    std::uint32_t code_offset = 0;  // bytes between the header and the code
    Bytes code;
    Bytes calibration;  // skipped by the loader
    Bytes ver_str;
};
FlashBuilderFile default_flash_builder_file(const Versions& v, std::size_t code_size = 0x1000);
Bytes build_flash_builder_file(const FlashBuilderFile& file);

// Writes `bytes` to `path` through the program's output writer; false with *error
// set when it cannot.
bool write_file(const std::filesystem::path& path, const Bytes& bytes, std::string* error);

}  // namespace kiv::imagebuild
