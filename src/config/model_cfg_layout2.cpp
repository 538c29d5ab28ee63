/*
 * Converts a layout-2 record between packed bytes and the struct ModelCfgLayout2, and builds a
 * version 0x102 record directly from the bytes of another one. The two struct functions share one
 * set of offsets and mirror each other field by field. The direct conversion skips the struct and
 * puts the sensor register table at an offset of its own.
 */
#include "config/model_cfg_layout2.hpp"

#include <algorithm>

#include "codec/bytes.hpp"

namespace kiv {

using codec::get_u16le;
using codec::get_u8;
using codec::put_u16le;
using codec::put_u8;

namespace {

// Drives the text loop in model_cfg_to_v102 only; a text field added to the layout needs an entry
// here as well as a line in the decoder and encoder.
constexpr std::array<std::size_t, 5> kTextOffsets = {layout2_off::model_name, layout2_off::bar_code,
                                                     layout2_off::manufacturer, layout2_off::product_type,
                                                     layout2_off::serial_num};

}  // namespace

// The version is copied but not checked, so the caller has to know that the record uses layout 2.
ModelCfgLayout2 decode_layout2(const kiv_model_cfg& rec) {
    namespace o = layout2_off;
    const std::span<const std::uint8_t> b = rec.bytes;
    ModelCfgLayout2 f;
    f.length = get_u16le(b, model_cfg_off::length);
    f.minor_version = get_u8(b, model_cfg_off::minor_version);
    f.major_version = get_u8(b, model_cfg_off::major_version);
    f.vid = get_u16le(b, o::vid);
    f.pid = get_u16le(b, o::pid);
    f.bcd_device = get_u16le(b, o::bcd_device);
    f.model_name = get_text(b, o::model_name);
    f.bar_code = get_text(b, o::bar_code);
    f.manufacturer = get_text(b, o::manufacturer);
    f.product_type = get_text(b, o::product_type);
    f.serial_num = get_text(b, o::serial_num);
    f.led_async = get_u8(b, o::led_async);
    f.led_delay_us = get_u16le(b, o::led_delay_us);
    f.update_refresh = get_u8(b, o::update_refresh);
    f.resolution_x = get_u16le(b, o::resolution_x);
    f.resolution_y = get_u16le(b, o::resolution_y);
    f.physical_x = get_u16le(b, o::physical_x);
    f.physical_y = get_u16le(b, o::physical_y);
    // The table is carried as raw bytes, with no byte order applied.
    std::copy_n(rec.bytes.begin() + o::sensor_reg_table, kSensorRegTableBytes, f.sensor_reg_table.begin());
    return f;
}

// Takes no extent: all fields are written each time, and bytes between or behind them keep their
// content.
void encode_layout2(const ModelCfgLayout2& f, kiv_model_cfg& rec) {
    namespace o = layout2_off;
    const std::span<std::uint8_t> b = rec.bytes;
    put_u16le(b, model_cfg_off::length, f.length);
    put_u8(b, model_cfg_off::minor_version, f.minor_version);
    put_u8(b, model_cfg_off::major_version, f.major_version);
    put_u16le(b, o::vid, f.vid);
    put_u16le(b, o::pid, f.pid);
    put_u16le(b, o::bcd_device, f.bcd_device);
    put_text(b, o::model_name, f.model_name);
    put_text(b, o::bar_code, f.bar_code);
    put_text(b, o::manufacturer, f.manufacturer);
    put_text(b, o::product_type, f.product_type);
    put_text(b, o::serial_num, f.serial_num);
    put_u8(b, o::led_async, f.led_async);
    put_u16le(b, o::led_delay_us, f.led_delay_us);
    put_u8(b, o::update_refresh, f.update_refresh);
    put_u16le(b, o::resolution_x, f.resolution_x);
    put_u16le(b, o::resolution_y, f.resolution_y);
    put_u16le(b, o::physical_x, f.physical_x);
    put_u16le(b, o::physical_y, f.physical_y);
    std::copy(f.sensor_reg_table.begin(), f.sensor_reg_table.end(), rec.bytes.begin() + o::sensor_reg_table);
}

// Bytes of dst that are not written here keep their old values, so its earlier content can show
// through.
void model_cfg_to_v102(kiv_model_cfg& dst, const kiv_model_cfg& src) {
    namespace o = layout2_off;
    const std::span<std::uint8_t> d = dst.bytes;
    const std::span<const std::uint8_t> s = src.bytes;
    // Length and version are set from constants, not copied from src, so the head describes the
    // new form.
    dst.set_length(kV102TxLength);
    dst.set_version(model_cfg_version::v102);
    // Reading and writing with the same byte order moves both bytes unchanged.
    for (std::size_t off : {o::vid, o::pid, o::bcd_device}) put_u16le(d, off, get_u16le(s, off));
    // A text is copied up to its terminator; whatever the module left behind it is not.
    for (std::size_t off : kTextOffsets) put_text(d, off, text_trimmed(get_text(s, off)));
    put_u8(d, o::led_async, get_u8(s, o::led_async));
    put_u16le(d, o::led_delay_us, get_u16le(s, o::led_delay_us));
    put_u8(d, o::update_refresh, get_u8(s, o::update_refresh));
    for (std::size_t off : {o::resolution_x, o::resolution_y, o::physical_x, o::physical_y})
        put_u16le(d, off, get_u16le(s, off));
    // Read at the layout-2 offset but written at the transmit offset, so decode_layout2 finds the
    // table in dst only where the two are equal.
    std::copy_n(src.bytes.begin() + o::sensor_reg_table, kSensorRegTableBytes,
                dst.bytes.begin() + v102_tx_off::sensor_reg_table);
}

}  // namespace kiv
