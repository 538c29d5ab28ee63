#pragma once
// The full firmware image file: a 68-byte header, a 20-byte extra header, and
// every region at file offset 88 plus its flash address. Loading reads and
// verifies all seven regions before anything is sent to the module.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "config/default_model_cfg.hpp"
#include "fwupdate/image_source.hpp"
#include "hid/transport.hpp"
#include "kivlib/fw_hdr.hpp"
#include "kivlib/version_str.hpp"

namespace kiv {

inline constexpr std::size_t kFwExtraHdrSize = 20;
// File offset of flash address 0: the regions follow both headers.
inline constexpr std::uint64_t kImageRegionBase = kFwHdrSize + kFwExtraHdrSize;

// The areas of a loaded image, and the longest region each can hold.
inline constexpr std::size_t kImageHdrCopyArea = 16384;
inline constexpr std::size_t kImageVerStrArea = 16384;
inline constexpr std::size_t kImageVerStrMax = kVerStrWideSize;  // what the version-string copy holds
inline constexpr std::size_t kImageModelCfgArea = 32768;

/* Extra header, file offsets 68..87, little-endian:
 *   68 fw header offset (flash address of the header copy)   72 fw header length
 *   76 boot loader offset   80 boot loader length   84 boot loader CRC */
struct kiv_fw_extra_hdr {
    std::uint32_t fw_hdr_offset = 0;
    std::uint32_t fw_hdr_length = 0;
    std::uint32_t boot_loader_offset = 0;
    std::uint32_t boot_loader_length = 0;
    std::uint32_t boot_loader_crc = 0;

    static kiv_fw_extra_hdr decode(std::span<const std::uint8_t> bytes);
    void encode(std::span<std::uint8_t> out) const;
    friend bool operator==(const kiv_fw_extra_hdr&, const kiv_fw_extra_hdr&) = default;
};

// A loaded and verified full image. The buffers belong to the image and are
// given back by release_fw_image once the update has returned.
struct fw_image {
    kiv_fw_hdr hdr;
    kiv_fw_extra_hdr extra_hdr;
    std::vector<std::uint8_t> normal_code;
    std::array<std::uint8_t, kImageHdrCopyArea> hdr_copy{};
    std::array<std::uint8_t, kImageVerStrArea> ver_str_area{};
    std::array<std::uint8_t, kImageModelCfgArea> model_cfg_area{};
    std::vector<std::uint8_t> calibration;
    std::vector<std::uint8_t> update_code;
    std::vector<std::uint8_t> boot_loader;
    // The first version-string-length bytes of ver_str_area: where the update
    // procedures take the image's normal code version from.
    kiv_ver_str ver_str;
    // The default model configuration table sent along while the flash builder
    // is installed, and its bytes as loaded (default_model_cfg_file.hpp; empty
    // for none): the procedures send these bytes. The loaders set none.
    DefaultModelCfgTable default_model_cfg = DefaultModelCfgTable::none;
    std::vector<std::uint8_t> default_model_cfg_table;
};

// Reads, prints and verifies a full image and matches its model configuration
// with the module's identifiers. On failure the image holds no buffers.
bool load_fw_image(std::uint16_t vendor, std::uint16_t product, ImageSource& file, fw_image* image);
// The same without a module: every check except the identifier match.
bool load_fw_image_without_module(ImageSource& file, fw_image* image);

// The identifiers an image's model configuration names, found by its record
// version (0x101, 0x112: product then vendor; 0x102, 0x103: vendor then
// product); false for any other record version.
bool image_model_cfg_ids(std::span<const std::uint8_t> model_cfg, kiv_dev_id* ids);

// Gives back the buffers of a loaded image.
void release_fw_image(fw_image* image);

}  // namespace kiv
