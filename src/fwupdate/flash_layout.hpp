#pragma once
// The Flash Layout update: install the flash builder (an auxiliary firmware
// kept beside the program) as the module's normal code, have it write the
// image's data regions, update code and boot loader into flash and check them
// with one chained CRC, then install the image's own normal code.
#include <cstdint>
#include <filesystem>

#include "fwupdate/flash_fit.hpp"
#include "fwupdate/image_file.hpp"
#include "hid/transport.hpp"

namespace kiv {

// The Flash Layout update type on the operator's verified image. A missing
// flash builder, or a region of the image outside the window, fails before the
// module is changed. `flash_builder` names the flash builder file; empty:
// the one among the program's data files.
bool update_type_flash_layout(kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid,
                              const fw_image& image, const std::filesystem::path& flash_builder = {});

// Writes the six layout regions of `image` through the running flash builder
// and has it check their chained CRC; true when the module confirmed it.
// A region outside the window fails before anything is sent.
bool write_flash_layout(kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid, const fw_image& image);

// calc_crc32 over the six layout regions one after the other, in the order they are written.
std::uint32_t flash_layout_crc(const fw_image& image);

// Refuses, with a message naming it, a layout region that does not lie wholly
// inside the window or whose length is more than the image holds for it.
bool check_flash_layout_regions(const fw_image& image);

}  // namespace kiv
