#pragma once
// Reading one region of an image file: the bounds every region must keep
// before a buffer is taken for it, the positioned read, and the header print
// the loaders share.
#include <cstdint>
#include <vector>

#include "fwupdate/image_source.hpp"
#include "kivlib/fw_hdr.hpp"

namespace kiv {

// How the lines of a loader's own messages end: the full image and flash builder
// loaders end theirs in CR LF, the legacy loader in LF only.
enum class LineEnd { crlf, lf };

// Seeks to the absolute `position` and reads exactly `length` bytes into `buffer`.
// Logs "Fail to seek the normal code position." or "Fail to read the code." and
// fails otherwise; a length of 0 is a failed read, as a whole-record read of nothing is.
bool read_image_region(ImageSource& file, std::uint8_t* buffer, std::uint64_t position, std::uint32_t length);

// Refuses, with its own message, a region of `length` bytes at file `position`
// that is longer than `area_limit` (0: no area, no limit) or does not lie
// wholly inside the file. `name` is the region's name in the message.
bool check_image_region(ImageSource& file, const char* name, std::uint64_t position, std::uint32_t length,
                        std::uint32_t area_limit, LineEnd end);

// Gives `buffer` exactly `length` bytes; false for 0 bytes or when memory runs out.
bool allocate_image_buffer(std::vector<std::uint8_t>& buffer, std::uint32_t length);

// Logs the fifteen descriptor values of `hdr` in the loaders' order (normal code,
// update code, version string, model config, calibration), with the legacy
// loader's closing rule when `closing_line` is set.
void log_fw_hdr_regions(const kiv_fw_hdr& hdr, bool closing_line);

}  // namespace kiv
