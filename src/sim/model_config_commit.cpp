// What the firmware keeps of a model configuration record once its check
// passed. Records arrive as they are stored, except version 0x102: its host
// sends a 3582-byte transmitted form
//
//   0..1      length 3582
//   2..3      version 0x102
//   4..221    vid, pid, bcdDevice, texts, LED, refresh, resolution, physical size
//   222..3293 an old-style algorithm block (1.2, 1.3 or 1.4), zeros behind it
//   3294..3581 the 72 sensor register entries
//
// and the module answers report 9 with its own layout again: the sensor table
// at 222 and the named algorithm block at 1024. The firmware takes the
// identity fields and the sensor table from the transmitted form and keeps
// everything else of the record it held before the write (bytes 510..1023 and
// the named algorithm block, from which the host built the old-style block in
// the first place). Its header then describes the record it keeps.
//
// That needs the record held before: a module that held no version 0x102
// record in its own layout (a default table sent during a flash layout
// update over another version, a write begun before a restart) keeps what
// arrived as it is.
#include <algorithm>

#include "codec/bytes.hpp"
#include "codec/crc32.hpp"
#include "sim/layout.hpp"
#include "sim/model_config_record.hpp"
#include "sim/module.hpp"

namespace kiv::sim {

namespace {
constexpr std::uint16_t kTransmittedLength = 3582;
constexpr std::uint16_t kVersion102 = 0x102;
constexpr std::size_t kIdentityFrom = 4;
constexpr std::size_t kSensorTableAt = 222;
constexpr std::size_t kSensorTableBytes = 288;
constexpr std::size_t kTransmittedSensorTableAt = 3294;
}  // namespace

void SimModule::keep_model_config_as_stored() {
    const auto record = std::span(s_.device_info).subspan(devinfo::model_config, kModelConfigRecordSize);
    const auto version = static_cast<std::uint16_t>(record[3] << 8 | record[2]);
    if (version != kVersion102 || codec::get_u16le(record, 0) != kTransmittedLength) return;

    std::vector<std::uint8_t> kept = model_config_before_write_;
    if (kept.size() != kModelConfigRecordSize) return;
    const auto kept_version = static_cast<std::uint16_t>(kept[3] << 8 | kept[2]);
    const std::uint16_t length = codec::get_u16le(kept, 0);
    if (kept_version != kVersion102 || length == kTransmittedLength ||
        length < kSensorTableAt + kSensorTableBytes || length > kModelConfigAreaSize)
        return;

    std::copy(record.begin() + kIdentityFrom, record.begin() + kSensorTableAt, kept.begin() + kIdentityFrom);
    std::copy_n(record.begin() + kTransmittedSensorTableAt, kSensorTableBytes, kept.begin() + kSensorTableAt);
    std::copy(kept.begin(), kept.end(), record.begin());

    const auto h = header();
    codec::put_u32le(h, hdr::model_config + hdr::desc_length, length);
    codec::put_u32le(h, hdr::model_config + hdr::desc_crc,
                     calc_crc32(s_.device_info.data() + devinfo::model_config, length));
}

}  // namespace kiv::sim
