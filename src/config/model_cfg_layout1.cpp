/*
 * Converts a layout-1 record between its packed bytes and the plain struct ModelCfgLayout1.
 * Decoding and encoding go through the same offset table, one field at a time, so each field must
 * appear in both functions with the same width and offset. Decoding takes in the whole layout,
 * while encoding stops at an extent that the caller passes. That extent can be had from
 * layout1_extent, which derives it from the version word. No state is kept between calls.
 */
#include "config/model_cfg_layout1.hpp"

#include "codec/bytes.hpp"

namespace kiv {

using codec::get_i32le;
using codec::get_u16le;
using codec::get_u32le;
using codec::get_u8;
using codec::put_u16le;
using codec::put_u32le;
using codec::put_u8;

namespace {

// The cast keeps the bit pattern, so -1 goes out as four FF bytes and negative positions or
// offsets survive the trip through the unsigned writer.
void put_i32le(std::span<std::uint8_t> b, std::size_t off, std::int32_t v) {
    put_u32le(b, off, static_cast<std::uint32_t>(v));
}

}  // namespace

// Looks the version up in the version table and turns its flags into an extent. The larger extent
// is tested first because ue_param includes the panel mapping block: an entry with both flags set
// would otherwise stop at offset 325 and lose its UE_Param values.
Layout1Extent layout1_extent(std::uint16_t version) {
    const ModelCfgVersionInfo* info = model_cfg_version_info(version);
    // The null test has to come first, since the layout is read through the same pointer. A known
    // version of another layout also ends up as base.
    if (!info || info->layout != ModelCfgLayout::layout1) return Layout1Extent::base;
    if (info->ue_param) return Layout1Extent::ue_param;
    if (info->panel_mapping) return Layout1Extent::panel_mapping;
    return Layout1Extent::base;
}

// Fields are read by byte offset instead of laying a struct over the buffer, because many of them
// are unaligned. The result does not say which fields are meaningful: for a base record,
// everything from delta_x on is just what those bytes happen to hold, so check the extent before
// using it.
ModelCfgLayout1 decode_layout1(const kiv_model_cfg& rec) {
    namespace o = layout1_off;
    const std::span<const std::uint8_t> b = rec.bytes;
    ModelCfgLayout1 f;
    f.length = get_u16le(b, model_cfg_off::length);
    f.minor_version = get_u8(b, model_cfg_off::minor_version);
    f.major_version = get_u8(b, model_cfg_off::major_version);
    f.pid = get_u16le(b, o::pid);
    f.vid = get_u16le(b, o::vid);
    f.product = get_u8(b, o::product);
    // Starts at odd offset 9 and covers bytes 9 and 10, low byte first: 34 12 reads as 0x1234.
    f.serial_number = get_u16le(b, o::serial_number);
    f.led_async_enabled = get_u8(b, o::led_async_enabled);
    f.led_async_time_delay = get_u16le(b, o::led_async_time_delay);
    f.auto_refresh_enabled = get_u8(b, o::auto_refresh_enabled);
    f.resolution_width = get_u32le(b, o::resolution_width);
    f.resolution_height = get_u32le(b, o::resolution_height);
    // Signed, unlike the resolution above: four FF bytes give -1 here but 4294967295 there.
    f.active_area_width = get_i32le(b, o::active_area_width);
    f.active_area_height = get_i32le(b, o::active_area_height);
    // The record keeps init and step together per axis, whereas the INI section lists both inits
    // before both steps.
    f.grid_init_x = get_f32le(b, o::grid_init_x);
    f.grid_step_x = get_f32le(b, o::grid_step_x);
    f.grid_init_y = get_f32le(b, o::grid_init_y);
    f.grid_step_y = get_f32le(b, o::grid_step_y);
    f.novline = get_u8(b, o::novline);
    f.exposure_pixel_l = get_u8(b, o::exposure_pixel_l);
    f.exposure_pixel_m = get_u8(b, o::exposure_pixel_m);
    f.exposure_pixel_h = get_u8(b, o::exposure_pixel_h);
    f.light_threshold = get_u8(b, o::light_threshold);
    f.dark_threshold = get_u8(b, o::dark_threshold);
    f.right_bound_of_lcam = get_u16le(b, o::right_bound_of_lcam);
    f.left_bound_of_rcam = get_u16le(b, o::left_bound_of_rcam);
    f.obj_s2d_size_mm = get_u16le(b, o::obj_s2d_size_mm);
    f.freeze_pixel_mm = get_u16le(b, o::freeze_pixel_mm);
    f.gap_x_mm = get_u16le(b, o::gap_x_mm);
    f.gap_y_mm = get_u16le(b, o::gap_y_mm);
    f.bright_line = get_u16le(b, o::bright_line);
    f.start_gain = get_u16le(b, o::start_gain);
    f.explt_pixel = get_f32le(b, o::explt_pixel);
    f.lcam_x = get_i32le(b, o::lcam_x);
    f.lcam_y = get_i32le(b, o::lcam_y);
    f.rcam_x = get_i32le(b, o::rcam_x);
    f.rcam_y = get_i32le(b, o::rcam_y);
    f.light_dilation_lvl = get_u8(b, o::light_dilation_lvl);
    f.light_erosion_lvl = get_u8(b, o::light_erosion_lvl);
    f.dark_dilation_lvl = get_u8(b, o::dark_dilation_lvl);
    f.dark_erosion_lvl = get_u8(b, o::dark_erosion_lvl);
    f.grid_offset = get_i32le(b, o::grid_offset);
    f.grid_cali_step = get_i32le(b, o::grid_cali_step);
    f.dilation_corner_size = get_i32le(b, o::dilation_corner_size);
    // Five texts of 40 bytes follow each other from 105; the last starts at 265 and ends at 304,
    // which closes the base extent.
    f.model_name = get_text(b, o::model_name);
    f.bar_code = get_text(b, o::bar_code);
    f.manufacturer = get_text(b, o::manufacturer);
    f.product_type2 = get_text(b, o::product_type2);
    f.serial_num2 = get_text(b, o::serial_num2);
    f.delta_x = get_f32le(b, o::delta_x);
    f.delta_y = get_f32le(b, o::delta_y);
    f.gain_x = get_f32le(b, o::gain_x);
    f.gain_y = get_f32le(b, o::gain_y);
    f.factory_mode = get_u32le(b, o::factory_mode);
    // Each value takes 4 bytes, so index 19 is read at 325 + 76 = 401 and the last byte used is
    // 404.
    for (std::size_t i = 0; i < kUeParamCount; ++i) f.ue_param[i] = get_i32le(b, o::ue_param + 4 * i);
    return f;
}

// The extent is taken as given and not compared with the version in the fields, so the caller must
// pass a matching pair. With too small an extent the later fields are silently left out, and with
// too large a one bytes past the version's own end are overwritten.
void encode_layout1(const ModelCfgLayout1& f, Layout1Extent extent, kiv_model_cfg& rec) {
    namespace o = layout1_off;
    const std::span<std::uint8_t> b = rec.bytes;
    // Length is stored as it stands in the struct; it is not worked out from the extent.
    put_u16le(b, model_cfg_off::length, f.length);
    put_u8(b, model_cfg_off::minor_version, f.minor_version);
    put_u8(b, model_cfg_off::major_version, f.major_version);
    put_u16le(b, o::pid, f.pid);
    put_u16le(b, o::vid, f.vid);
    put_u8(b, o::product, f.product);
    put_u16le(b, o::serial_number, f.serial_number);
    put_u8(b, o::led_async_enabled, f.led_async_enabled);
    put_u16le(b, o::led_async_time_delay, f.led_async_time_delay);
    put_u8(b, o::auto_refresh_enabled, f.auto_refresh_enabled);
    put_u32le(b, o::resolution_width, f.resolution_width);
    put_u32le(b, o::resolution_height, f.resolution_height);
    put_i32le(b, o::active_area_width, f.active_area_width);
    put_i32le(b, o::active_area_height, f.active_area_height);
    put_f32le(b, o::grid_init_x, f.grid_init_x);
    put_f32le(b, o::grid_step_x, f.grid_step_x);
    put_f32le(b, o::grid_init_y, f.grid_init_y);
    put_f32le(b, o::grid_step_y, f.grid_step_y);
    put_u8(b, o::novline, f.novline);
    put_u8(b, o::exposure_pixel_l, f.exposure_pixel_l);
    put_u8(b, o::exposure_pixel_m, f.exposure_pixel_m);
    put_u8(b, o::exposure_pixel_h, f.exposure_pixel_h);
    put_u8(b, o::light_threshold, f.light_threshold);
    put_u8(b, o::dark_threshold, f.dark_threshold);
    put_u16le(b, o::right_bound_of_lcam, f.right_bound_of_lcam);
    put_u16le(b, o::left_bound_of_rcam, f.left_bound_of_rcam);
    put_u16le(b, o::obj_s2d_size_mm, f.obj_s2d_size_mm);
    put_u16le(b, o::freeze_pixel_mm, f.freeze_pixel_mm);
    put_u16le(b, o::gap_x_mm, f.gap_x_mm);
    put_u16le(b, o::gap_y_mm, f.gap_y_mm);
    put_u16le(b, o::bright_line, f.bright_line);
    put_u16le(b, o::start_gain, f.start_gain);
    put_f32le(b, o::explt_pixel, f.explt_pixel);
    put_i32le(b, o::lcam_x, f.lcam_x);
    put_i32le(b, o::lcam_y, f.lcam_y);
    put_i32le(b, o::rcam_x, f.rcam_x);
    put_i32le(b, o::rcam_y, f.rcam_y);
    put_u8(b, o::light_dilation_lvl, f.light_dilation_lvl);
    put_u8(b, o::light_erosion_lvl, f.light_erosion_lvl);
    put_u8(b, o::dark_dilation_lvl, f.dark_dilation_lvl);
    put_u8(b, o::dark_erosion_lvl, f.dark_erosion_lvl);
    put_i32le(b, o::grid_offset, f.grid_offset);
    put_i32le(b, o::grid_cali_step, f.grid_cali_step);
    put_i32le(b, o::dilation_corner_size, f.dilation_corner_size);
    put_text(b, o::model_name, f.model_name);
    put_text(b, o::bar_code, f.bar_code);
    put_text(b, o::manufacturer, f.manufacturer);
    put_text(b, o::product_type2, f.product_type2);
    put_text(b, o::serial_num2, f.serial_num2);
    // Leaves bytes 305 and up as they were, so changes to the panel mapping, factory mode or
    // UE_Param fields do not reach a base record.
    if (extent == Layout1Extent::base) return;
    put_f32le(b, o::delta_x, f.delta_x);
    put_f32le(b, o::delta_y, f.delta_y);
    put_f32le(b, o::gain_x, f.gain_x);
    put_f32le(b, o::gain_y, f.gain_y);
    put_u32le(b, o::factory_mode, f.factory_mode);
    // Stops behind factory_mode, whose four bytes end at 324, just before the first UE_Param
    // value.
    if (extent == Layout1Extent::panel_mapping) return;
    for (std::size_t i = 0; i < kUeParamCount; ++i) put_i32le(b, o::ue_param + 4 * i, f.ue_param[i]);
}

}  // namespace kiv
