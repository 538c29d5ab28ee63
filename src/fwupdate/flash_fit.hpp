#pragma once
// Where the regions of an image go in the module's flash, and whether they
// fit there: decided from the image alone when it is loaded, and from the
// module's own header as soon as that has been read, before the first write.
//
// The flash is 0x80000 bytes: the flash layout window (0x20000, 0x60000
// bytes) runs to its end and holds every region a flash layout update
// writes. The normal code lies below the window, since the flash builder
// runs as the normal code while it rewrites the window; no module has room
// for more than 0x20000 bytes of it. The normal code goes out in report-4
// chunks of 1020 bytes that carry no length, so the module receives whole
// chunks: those must fit, not only the code's own bytes.
#include <cstdint>

#include "fwupdate/image_file.hpp"
#include "fwupdate/image_region.hpp"
#include "kivlib/fw_hdr.hpp"

namespace kiv {

// The window of flash the flash builder writes: report-32 addresses count from its start.
inline constexpr std::uint32_t kFlashLayoutBase = 0x20000;
inline constexpr std::uint32_t kFlashLayoutSize = 0x60000;
inline constexpr std::uint64_t kFlashSize = std::uint64_t{kFlashLayoutBase} + kFlashLayoutSize;

// The bytes the module receives for `length` bytes of normal code: whole 1020-byte chunks.
std::uint64_t normal_code_span(std::uint32_t length);

// A layout region (`name` in the message) lies wholly inside the flash layout window.
bool check_layout_region_in_window(const char* name, std::uint32_t address, std::uint32_t length);

// A full image's regions: the six layout regions inside the flash layout
// window, the normal code (in whole chunks) below it, no two overlapping.
// Logs the first region that breaks a rule, with its size and the room it has.
bool check_image_regions_fit(const kiv_fw_hdr& hdr, const kiv_fw_extra_hdr& extra);

// Code installed as the normal code that comes with no layout of its own
// (the flash builder's, the legacy image's): its chunks fit the largest
// normal code region a module has. `what` names the code in the message.
bool check_normal_code_size(const char* what, std::uint32_t length, LineEnd end);

// The normal code region of the module whose header is `module_hdr`: from its
// normal code's flash address up to the next region its header names above it,
// the flash layout window or the end of the flash, whichever comes first.
// `length` bytes of code (`what` in the message) must fit it in whole chunks.
bool check_code_fits_module(const kiv_fw_hdr& module_hdr, const char* what, std::uint32_t length,
                            LineEnd end);

}  // namespace kiv
