// Report 11, 1024 bytes, set only: one chunk of the device information area.
//
//   byte 0      11
//   bytes 1..3  0
//   bytes 4..5  area offset of the chunk
//   bytes 6..7  chunk length, at most 1016
//   bytes 8..   chunk data
//
// The chunk lands as it comes; the firmware checks the records only when the
// header report asks it to (region_checks.cpp). A chunk that starts the model
// configuration record (area offset 0x8000) first keeps a copy of the record
// it replaces, for the firmware's own form of a version 0x102 record
// (model_config_commit.cpp); a write that was cut short and is begun again
// keeps the copy of the first.
#include <algorithm>

#include "codec/bytes.hpp"
#include "sim/layout.hpp"
#include "sim/model_config_record.hpp"
#include "sim/module.hpp"

namespace kiv::sim {

namespace {
constexpr std::size_t kInfoOffsetAt = 4;
constexpr std::size_t kInfoLengthAt = 6;
constexpr std::size_t kInfoDataAt = 8;
constexpr std::size_t kInfoChunkMax = 1016;
}  // namespace

bool SimModule::set_dev_info(std::span<const std::uint8_t> r) {
    const std::size_t offset = codec::get_u16le(r, kInfoOffsetAt);
    const std::size_t length = codec::get_u16le(r, kInfoLengthAt);
    if (length > kInfoChunkMax || !codec::fits(s_.device_info.size(), offset, length)) return false;
    if (offset == devinfo::model_config && length > 0 && model_config_before_write_.empty()) {
        const auto record = s_.device_info.begin() + static_cast<std::ptrdiff_t>(devinfo::model_config);
        model_config_before_write_.assign(record,
                                          record + static_cast<std::ptrdiff_t>(kModelConfigRecordSize));
    }
    std::copy_n(r.begin() + kInfoDataAt, length,
                s_.device_info.begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
}

}  // namespace kiv::sim
