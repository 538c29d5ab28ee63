// Report 8, 1024 bytes, get only: the version-string region.
//
//   byte 0      the identifier 8
//   bytes 1..3  0
//   bytes 4..   the first 1020 bytes of the version-string record in the
//               device information area, whatever its form (184-byte 8-bit
//               record 0x100, 364-byte UTF-16 record 0x101, or anything else
//               a device-information write left there)
#include <algorithm>

#include "sim/layout.hpp"
#include "sim/module.hpp"

namespace kiv::sim {

bool SimModule::get_version_string(std::span<std::uint8_t> r) {
    std::fill(r.begin() + 1, r.end(), std::uint8_t{0});
    const std::size_t n = std::min(r.size() - 4, s_.device_info.size() - devinfo::version_string);
    std::copy_n(s_.device_info.begin() + devinfo::version_string, n, r.begin() + 4);
    return true;
}

}  // namespace kiv::sim
