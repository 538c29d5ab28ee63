/*
 * Builds three fixed model configuration tables from shared constants and hands them out as bytes,
 * as a log name or as a full-size record. The oldest form is written field by field at fixed
 * offsets; the other two go through the layout encoders, and the last is then converted to its
 * transmitted form. The first request builds all three, and they are kept until the program ends,
 * so the spans handed out stay valid.
 */
#include "config/default_model_cfg.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "codec/bytes.hpp"
#include "config/model_cfg_layout1.hpp"
#include "config/model_cfg_layout2.hpp"
#include "config/record_fields.hpp"
#include "platform/module_vendor.hpp"

namespace kiv {

namespace {

using codec::put_u16le;
using codec::put_u8;

// Factory values shared by the three tables; fields not set here stay zero.
constexpr std::uint16_t kVendorId = platform::kModuleVendorId;
constexpr std::u16string_view kModelName = u"Optical Touch";
constexpr std::u16string_view kProductType = u"Touch Module";
// Used by the version 1.2 table alone; neither of the other builders sets such a field.
constexpr std::uint16_t kBcdDevice = 0x0100;
constexpr std::uint8_t kLedAsync = 0;
constexpr std::uint16_t kLedDelayUs = 0;
constexpr std::uint8_t kUpdateRefresh = 1;
constexpr std::uint16_t kLogicalMax = 32767;  // touch coordinates reported per axis
constexpr std::uint16_t kPanelWidthMm = 477;  // a 21.5-inch 16:9 panel
constexpr std::uint16_t kPanelHeightMm = 268;

// Serves as the buffer size and as the length word at its start. The last field, physical_y at
// offset 218, fills bytes 218 and 219.
constexpr std::uint16_t kV1_0_2Length = 220;
constexpr std::uint16_t kV1_1Length = 305;

// Old-style algorithm block of version 1.2 inside the 0x102 transmitted form:
// a 1024 length word and version 1.2, its values left at zero.
constexpr std::uint16_t kOldAlgoBlockLength = 1024;
constexpr std::uint8_t kOldAlgoBlockMinor = 2;
constexpr std::uint8_t kOldAlgoBlockMajor = 1;

// Starts from a zeroed text and fills it, so that a literal can be turned into a record text
// within a single expression.
RecordText text(std::u16string_view value) {
    RecordText t{};
    set_text_value(t, value);
    return t;
}

std::vector<std::uint8_t> build_v1_0_2() {
    namespace o = v1_0_2_off;
    std::vector<std::uint8_t> table(kV1_0_2Length, 0);
    const std::span<std::uint8_t> b = table;
    put_u16le(b, model_cfg_off::length, kV1_0_2Length);
    // The minor byte comes first, so 0x00 followed by 0x01 means version 0x100.
    put_u8(b, model_cfg_off::minor_version, 0x00);
    put_u8(b, model_cfg_off::major_version, 0x01);
    put_u16le(b, o::vid, kVendorId);
    put_u16le(b, o::pid, kDefaultProductId);
    put_text(b, o::model_name, text(kModelName));
    put_text(b, o::bar_code, text(u""));
    put_text(b, o::manufacturer, text(u""));
    put_text(b, o::product_type, text(kProductType));
    put_text(b, o::serial_num, text(u""));
    put_u8(b, o::led_async, kLedAsync);
    // This 16-bit value sits at the odd offset 209, directly behind the one-byte led_async, and
    // covers bytes 209 and 210.
    put_u16le(b, o::led_delay_us, kLedDelayUs);
    put_u8(b, o::update_refresh, kUpdateRefresh);
    put_u16le(b, o::resolution_x, kLogicalMax);
    put_u16le(b, o::resolution_y, kLogicalMax);
    put_u16le(b, o::physical_x, kPanelWidthMm);
    put_u16le(b, o::physical_y, kPanelHeightMm);
    return table;
}

std::vector<std::uint8_t> build_v1_1() {
    ModelCfgLayout1 f;
    f.length = kV1_1Length;
    // Stored as 0x01, 0x00 in the product data this generation shipped with.
    f.minor_version = 0x01;
    // Together these bytes give the version word 0x0001, which kModelCfgVersions does not list, so
    // model_cfg_version_info returns null for this table.
    f.major_version = 0x00;
    f.pid = kDefaultV1_1ProductId;
    f.vid = kVendorId;
    f.led_async_enabled = kLedAsync;
    f.led_async_time_delay = kLedDelayUs;
    f.auto_refresh_enabled = kUpdateRefresh;
    f.resolution_width = kLogicalMax;
    f.resolution_height = kLogicalMax;
    f.active_area_width = kPanelWidthMm;
    f.active_area_height = kPanelHeightMm;
    f.model_name = text(kModelName);
    f.product_type2 = text(kProductType);
    // The encoder works on a full 4096-byte record; only the first 305 bytes, as many as the
    // length word says, are returned.
    kiv_model_cfg rec;
    encode_layout1(f, Layout1Extent::base, rec);
    return {rec.bytes.begin(), rec.bytes.begin() + kV1_1Length};
}

std::vector<std::uint8_t> build_v1_2() {
    ModelCfgLayout2 f;
    f.minor_version = 0x02;
    f.major_version = 0x01;
    f.vid = kVendorId;
    f.pid = kDefaultProductId;
    f.bcd_device = kBcdDevice;
    f.model_name = text(kModelName);
    f.product_type = text(kProductType);
    f.led_async = kLedAsync;
    f.led_delay_us = kLedDelayUs;
    f.update_refresh = kUpdateRefresh;
    f.resolution_x = kLogicalMax;
    f.resolution_y = kLogicalMax;
    f.physical_x = kPanelWidthMm;
    f.physical_y = kPanelHeightMm;
    kiv_model_cfg src;
    encode_layout2(f, src);
    kiv_model_cfg dst;
    // The fields are encoded in layout 2 first because the conversion takes a layout 2 record as
    // its source.
    model_cfg_to_v102(dst, src);
    const std::span<std::uint8_t> b = dst.bytes;
    // The block begins with the same head as a record, so the head offsets are reused relative to
    // its start. It is stamped on dst because v102_tx_off describes the converted form.
    put_u16le(b, v102_tx_off::algo_block + model_cfg_off::length, kOldAlgoBlockLength);
    put_u8(b, v102_tx_off::algo_block + model_cfg_off::minor_version, kOldAlgoBlockMinor);
    put_u8(b, v102_tx_off::algo_block + model_cfg_off::major_version, kOldAlgoBlockMajor);
    return {dst.bytes.begin(), dst.bytes.begin() + kV102TxLength};
}

// Local statics are initialised once, even with several threads calling, and returning a reference
// avoids copying a table on each request.
const std::vector<std::uint8_t>& table_bytes(DefaultModelCfgTable table) {
    static const std::vector<std::uint8_t> none;
    static const std::vector<std::uint8_t> v1_0_2 = build_v1_0_2();
    static const std::vector<std::uint8_t> v1_1 = build_v1_1();
    static const std::vector<std::uint8_t> v1_2 = build_v1_2();
    switch (table) {
        case DefaultModelCfgTable::v1_0_2:
            return v1_0_2;
        case DefaultModelCfgTable::v1_1:
            return v1_1;
        case DefaultModelCfgTable::v1_2:
            return v1_2;
        case DefaultModelCfgTable::none:
            break;
    }
    // Reached for none and for a value outside the enumeration, so callers get an empty table and
    // need no null check.
    return none;
}

}  // namespace

std::span<const std::uint8_t> default_model_cfg_bytes(DefaultModelCfgTable table) {
    return table_bytes(table);
}

const char* default_model_cfg_name(DefaultModelCfgTable table) {
    switch (table) {
        case DefaultModelCfgTable::v1_0_2:
            return "V1.0_2";
        case DefaultModelCfgTable::v1_1:
            return "V1.1";
        case DefaultModelCfgTable::v1_2:
            return "V1.2";
        case DefaultModelCfgTable::none:
            break;
    }
    return "No need";
}

kiv_model_cfg default_model_cfg_record(DefaultModelCfgTable table) {
    return default_model_cfg_record(default_model_cfg_bytes(table));
}

kiv_model_cfg default_model_cfg_record(std::span<const std::uint8_t> table) {
    kiv_model_cfg rec;
    // A shorter table leaves the zeros of the new record behind it; one longer than 4096 bytes is
    // cut there, which matters because this overload takes any span.
    std::copy_n(table.begin(), std::min(table.size(), rec.bytes.size()), rec.bytes.begin());
    return rec;
}

}  // namespace kiv
