// Report 9, 1024 bytes, get only: one chunk of the model configuration.
//
//   byte 0        9
//   bytes 1..2    offset of the chunk within the record
//   byte 3        0
//   bytes 4..1023 1020 record bytes from that offset (zero beyond the area)
//
// The record is read from 0x8000 of the device information area. Device-control
// command 8 starts a read at offset 0; such a read runs through the whole
// 32 KiB behind 0x8000. Without it (older firmware's way) the module serves
// the 4096-byte record and starts over behind its last chunk. Every get
// advances by 1020 bytes.
//
// Fault "model_config_repeat_chunk" = N (2 or more): within each read, the
// chunk due at offset (N - 1) * 1020 is first answered once more as the chunk
// before it (its offset and bytes), and the read then goes on from there.
#include <algorithm>

#include "codec/bytes.hpp"
#include "sim/layout.hpp"
#include "sim/model_config_record.hpp"
#include "sim/module.hpp"

namespace kiv::sim {

namespace {
constexpr std::size_t kCfgChunkBytes = 1020;
constexpr std::size_t kCfgOffsetAt = 1;
constexpr std::size_t kCfgDataAt = 4;
}  // namespace

bool SimModule::get_model_config(std::span<std::uint8_t> r) {
    std::size_t offset = model_config_read_offset_;
    const std::uint32_t repeat_chunk = s_.faults.model_config_repeat_chunk;
    const bool repeat =
        repeat_chunk >= 2 && offset == (repeat_chunk - 1) * kCfgChunkBytes && !model_config_repeat_served_;
    if (repeat) {
        offset -= kCfgChunkBytes;
        model_config_repeat_served_ = true;
    } else if (offset == 0) {
        model_config_repeat_served_ = false;
    }

    codec::put_u16le(r, kCfgOffsetAt, static_cast<std::uint16_t>(offset));
    const std::size_t from = devinfo::model_config + offset;
    if (from < s_.device_info.size()) {
        const std::size_t count =
            std::min({kCfgChunkBytes, s_.device_info.size() - from, r.size() - kCfgDataAt});
        std::copy_n(s_.device_info.begin() + from, count, r.begin() + kCfgDataAt);
    }
    if (repeat) return true;

    const std::size_t limit = model_config_read_begun_ ? kModelConfigAreaSize : kModelConfigRecordSize;
    model_config_read_offset_ = offset + kCfgChunkBytes;
    if (model_config_read_offset_ >= limit) {
        model_config_read_offset_ = 0;
        model_config_read_begun_ = false;
    }
    return true;
}

}  // namespace kiv::sim
