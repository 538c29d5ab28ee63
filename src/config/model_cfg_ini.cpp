/*
 * Converts layout-1 records to INI entries and back. Writing is driven by a table: append_rows
 * walks kRows in order and value_text formats each field. Reading is not: read_rows takes its keys
 * by explicit calls, and fewer of them than are written. A missing integer or text key is found by
 * reading with a sentinel as the fallback and ends the read, while floats and the factory mode
 * take a default instead. Fields are stored as they are read, so a false result can leave the
 * record partly changed, and the caller must not use it.
 */
#include "config/model_cfg_ini.hpp"

#include <array>
#include <cstdio>
#include <string>

#include "codec/bytes.hpp"
#include "codec/number_text.hpp"
#include "codec/text.hpp"
#include "config/model_cfg_layout1.hpp"
#include "config/record_fields.hpp"
#include "log/log.hpp"

namespace kiv {

namespace {

namespace o = layout1_off;
using codec::get_u16le;
using codec::get_u32le;
using codec::get_u8;

// How a field's value is written.
enum class Form {
    unsigned_dec,  // "%u"
    signed_dec,    // "%d"
    hex4,          // "0x%04x"
    fixed,         // "%f" of a float
    general,       // the INI-file class's float text: 15 significant digits
    bare_hex,      // "%x"
    text,          // a 20-character text field
};

// Which versions carry a row.
enum class Rows { all, panel_mapping };

// Describes a field to the writer only: a new row appears in the file but is not taken back until
// read_rows gets a matching call. The array length of kRows has to grow with it; a length larger
// than the list would add blank rows.
struct Row {
    std::string_view section;
    std::string_view key;
    std::size_t offset;
    // Consulted by field_value alone, so text rows can give 0, and the 4 of a float row plays no
    // part in its formatting.
    unsigned width;  // bytes of an integer field
    Form form;
    // Most rows leave this out and are written for each version; the marked ones depend on
    // has_panel_mapping.
    Rows rows = Rows::all;
};

// The rows after "Public" / "Version", in the order written.
constexpr std::array<Row, 51> kRows = {{
    {"Public", "VID", o::vid, 2, Form::hex4},
    {"Public", "PID", o::pid, 2, Form::hex4},
    {"Customer", "SerialNumber", o::serial_number, 2, Form::hex4},
    {"Customer", "Product", o::product, 1, Form::unsigned_dec},
    {"LED Asynchronous", "Enabled", o::led_async_enabled, 1, Form::unsigned_dec},
    {"LED Asynchronous", "TimeDelay", o::led_async_time_delay, 2, Form::unsigned_dec},
    {"Auto Refresh", "Enabled", o::auto_refresh_enabled, 1, Form::unsigned_dec},
    {"Resolution", "Width", o::resolution_width, 4, Form::unsigned_dec},
    {"Resolution", "Height", o::resolution_height, 4, Form::unsigned_dec},
    {"Active Area", "Width", o::active_area_width, 4, Form::signed_dec},
    {"Active Area", "Height", o::active_area_height, 4, Form::signed_dec},
    {"Grid Point", "InitX", o::grid_init_x, 4, Form::fixed},
    {"Grid Point", "InitY", o::grid_init_y, 4, Form::fixed},
    {"Grid Point", "StepX", o::grid_step_x, 4, Form::fixed},
    {"Grid Point", "StepY", o::grid_step_y, 4, Form::fixed},
    {"Exposure time", "novline", o::novline, 1, Form::signed_dec},
    {"Exposure time", "Exposurepixel_l", o::exposure_pixel_l, 1, Form::signed_dec},
    {"Exposure time", "Exposurepixel_m", o::exposure_pixel_m, 1, Form::signed_dec},
    {"Exposure time", "Exposurepixel_h", o::exposure_pixel_h, 1, Form::signed_dec},
    {"Threshold", "Light_Threshold", o::light_threshold, 1, Form::signed_dec},
    {"Threshold", "Dark_Threshold", o::dark_threshold, 1, Form::signed_dec},
    {"Dilation Corner", "RightBoundOfLCam", o::right_bound_of_lcam, 2, Form::signed_dec},
    {"Dilation Corner", "LeftBoundOfRCam", o::left_bound_of_rcam, 2, Form::signed_dec},
    {"Object Size", "obj_s2d_size_mm", o::obj_s2d_size_mm, 2, Form::signed_dec},
    {"Freeze Pixel", "freeze_pixel_mm", o::freeze_pixel_mm, 2, Form::signed_dec},
    {"Gap", "gapX_mm", o::gap_x_mm, 2, Form::signed_dec},
    {"Gap", "gapY_mm", o::gap_y_mm, 2, Form::signed_dec},
    {"Bright Line", "brightLine", o::bright_line, 2, Form::signed_dec},
    {"Start Gain", "StartGain", o::start_gain, 2, Form::signed_dec},
    {"ExpltPixel", "expltPixel", o::explt_pixel, 4, Form::fixed},
    {"Camera Position", "LCamX", o::lcam_x, 4, Form::signed_dec},
    {"Camera Position", "LCamY", o::lcam_y, 4, Form::signed_dec},
    {"Camera Position", "RCamX", o::rcam_x, 4, Form::signed_dec},
    {"Camera Position", "RCamY", o::rcam_y, 4, Form::signed_dec},
    {"light Dilation", "light_dilation_lvl", o::light_dilation_lvl, 1, Form::signed_dec},
    {"light Erosion", "light_erosion_lvl", o::light_erosion_lvl, 1, Form::signed_dec},
    {"Dark Dilation", "dark_dilation_lvl", o::dark_dilation_lvl, 1, Form::signed_dec},
    {"Dark Erosion", "dark_erosion_lvl", o::dark_erosion_lvl, 1, Form::signed_dec},
    {"96Grid", "grid_Offset", o::grid_offset, 4, Form::signed_dec},
    {"96Grid", "grid_CaliStep", o::grid_cali_step, 4, Form::signed_dec},
    {"DILATION_corner", "DILATION_corner_size", o::dilation_corner_size, 4, Form::signed_dec},
    {"Model Information", "model_name", o::model_name, 0, Form::text},
    {"Model Information", "bar_code", o::bar_code, 0, Form::text},
    {"Model Information", "manufacturer", o::manufacturer, 0, Form::text},
    {"Model Information", "product_type2", o::product_type2, 0, Form::text},
    {"Model Information", "serial_num2", o::serial_num2, 0, Form::text},
    {"Panel Mapping Information", "delta_x", o::delta_x, 4, Form::general, Rows::panel_mapping},
    {"Panel Mapping Information", "delta_y", o::delta_y, 4, Form::general, Rows::panel_mapping},
    {"Panel Mapping Information", "gain_x", o::gain_x, 4, Form::general, Rows::panel_mapping},
    {"Panel Mapping Information", "gain_y", o::gain_y, 4, Form::general, Rows::panel_mapping},
    {"Factory Mode Information", "factory_mode", o::factory_mode, 4, Form::bare_hex, Rows::panel_mapping},
}};

constexpr std::string_view kUeSection = "UE_Param";

// The reader names the key that made the file unusable, so the operator can mend it.
bool rejected(std::string_view section, std::string_view key, std::string* why) {
    // A string_view need not end in a zero byte, so its length is passed along with the pointer.
    log_printf("[Error] %.*s / %.*s is missing or not accepted.\n", static_cast<int>(section.size()),
               section.data(), static_cast<int>(key.size()), key.data());
    if (why) *why = std::string(section) + " / " + std::string(key) + " is missing or not accepted.";
    // False on every path, so callers can return it directly or put it after ||.
    return false;
}

// Compares the version as a number: 0x100 has no panel mapping, while 0x101, 0x112 and 0x113 do.
bool has_panel_mapping(const kiv_model_cfg& rec) { return rec.version() >= model_cfg_version::v101; }

// The zero-extended field (a signed 4-byte field sign-extended).
std::int64_t field_value(const kiv_model_cfg& rec, const Row& row) {
    // One- and two-byte fields are zero-extended even in signed_dec rows: a gapX_mm of bytes FF FF
    // gives 65535, not -1.
    switch (row.width) {
        case 1:
            return get_u8(rec.bytes, row.offset);
        case 2:
            return get_u16le(rec.bytes, row.offset);
        default: {
            const std::uint32_t bits = get_u32le(rec.bytes, row.offset);
            // With the bytes FF FF FF FF, Active Area / Width (signed_dec) gives -1 and Resolution
            // / Width (unsigned_dec) gives 4294967295. The 64-bit result has room for both.
            return row.form == Form::signed_dec ? std::int64_t{static_cast<std::int32_t>(bits)} : bits;
        }
    }
}

std::string value_text(const kiv_model_cfg& rec, const Row& row) {
    // The longest integer text, a 64-bit value with its sign, takes 20 characters and the
    // terminator. The float and text forms do not use this buffer.
    char buf[32];
    switch (row.form) {
        case Form::unsigned_dec:
            std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(field_value(rec, row)));
            return buf;
        case Form::signed_dec:
            std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(field_value(rec, row)));
            return buf;
        case Form::hex4:
            std::snprintf(buf, sizeof buf, "0x%04x", static_cast<unsigned>(field_value(rec, row)));
            return buf;
        case Form::bare_hex:
            std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(field_value(rec, row)));
            return buf;
        case Form::fixed:
            return codec::format_fixed(get_f32le(rec.bytes, row.offset), 6);
        case Form::general:
            // Fifteen digits show more than a float's own precision: the float nearest to 0.1
            // comes out as 0.100000001490116.
            return codec::format_general(get_f32le(rec.bytes, row.offset), 15);
        case Form::text:
            // The text is held as UTF-16 and becomes UTF-8 for the file; ini_read_text makes the
            // opposite conversion.
            return codec::utf16_to_utf8(text_value(get_text(rec.bytes, row.offset)));
    }
    // Every Form returns above; this line serves only a value outside the enumeration.
    return {};
}

// The brackets are part of the key, and counting starts at 0: the first key is "UE_Param[0]".
std::string ue_key(std::size_t index) { return "UE_Param[" + std::to_string(index) + "]"; }

// Adds to the end of out without clearing it, so entries the caller already holds stay in front.
void append_rows(ProfileEntries& out, const kiv_model_cfg& rec, bool ue) {
    char version[16];
    std::snprintf(version, sizeof version, "%u.%u", rec.major_version(), rec.minor_version());
    // For the reader of the file only: read_rows never takes this key, so editing it does not
    // change the record's version.
    out.push_back({"Public", "Version", version});
    const bool panel = has_panel_mapping(rec);
    for (const Row& row : kRows) {
        if (row.rows == Rows::panel_mapping && !panel) continue;
        out.push_back({std::string(row.section), std::string(row.key), value_text(rec, row)});
    }
    if (!ue) return;
    // The INI-file class's float text of the integer value.
    for (std::size_t i = 0; i < kUeParamCount; ++i) {
        // The values lie one after another, four bytes each, so index 3 is read at ue_param + 12.
        // They are signed, and as an int32 has at most 10 digits, the 15 significant digits below
        // lose nothing.
        const auto value = static_cast<std::int32_t>(get_u32le(rec.bytes, o::ue_param + 4 * i));
        out.push_back({std::string(kUeSection), ue_key(i), codec::format_general(value, 15)});
    }
}

// The INI-file class's integer reader, kept as the field's 32 bits; false for the sentinel.
bool read_u32_not_sentinel(const platform::ProfileFile& ini, std::string_view section, std::string_view key,
                           kiv_model_cfg& rec, std::size_t offset, std::string* why) {
    // The sentinel is the fallback for a missing key, so a file that spells out that very number
    // is refused as well.
    const std::int32_t value = ini.read_integer(section, key, kIniIntegerSentinel);
    // Stored before the test, so a refused key has already overwritten the field. The ini_read_
    // functions below store only after theirs.
    codec::put_u32le(rec.bytes, offset, static_cast<std::uint32_t>(value));
    return value != kIniIntegerSentinel || rejected(section, key, why);
}

void read_float_field(const platform::ProfileFile& ini, std::string_view section, std::string_view key,
                      kiv_model_cfg& rec, std::size_t offset, double fallback) {
    // There is no sentinel for floats: a missing key replaces the module's value with the fallback
    // and cannot end the read.
    put_f32le(rec.bytes, offset, codec::to_float(ini.read_float(section, key, fallback)));
}

bool read_rows(platform::ProfileFile& ini, kiv_model_cfg& rec, bool ue, std::string* why) {
    // Each || chain stops at the first refused key, so why names one key, the first in reading
    // order, and later fields keep the module's values. Keys that are written but have no call in
    // this function, such as those of "Threshold" and "Camera Position", are ignored, and the
    // record keeps its own values for them.
    if (!ini_read_u16("Public", "VID", rec, o::vid, ini, why) ||
        !ini_read_u16("Public", "PID", rec, o::pid, ini, why) ||
        !ini_read_u16("Customer", "SerialNumber", rec, o::serial_number, ini, why) ||
        !ini_read_u8("Customer", "Product", rec, o::product, ini, why))
        return false;
    // The first pair is spelled out as std::pair so that the type of the list can be deduced; the
    // bare braces after it follow that type.
    for (const auto& [key, offset] : {std::pair{"model_name", o::model_name},
                                      {"bar_code", o::bar_code},
                                      {"manufacturer", o::manufacturer},
                                      {"product_type2", o::product_type2},
                                      {"serial_num2", o::serial_num2}})
        if (!ini_read_text("Model Information", key, rec, offset, ini, why)) return false;
    if (!ini_read_u8("LED Asynchronous", "Enabled", rec, o::led_async_enabled, ini, why) ||
        !ini_read_u16("LED Asynchronous", "TimeDelay", rec, o::led_async_time_delay, ini, why) ||
        !ini_read_u8("Auto Refresh", "Enabled", rec, o::auto_refresh_enabled, ini, why))
        return false;
    // Width and Height exist in both sections, so the section name is what keeps the two pairs of
    // fields apart.
    if (!read_u32_not_sentinel(ini, "Resolution", "Width", rec, o::resolution_width, why) ||
        !read_u32_not_sentinel(ini, "Resolution", "Height", rec, o::resolution_height, why) ||
        !read_u32_not_sentinel(ini, "Active Area", "Width", rec, o::active_area_width, why) ||
        !read_u32_not_sentinel(ini, "Active Area", "Height", rec, o::active_area_height, why))
        return false;
    // Leaving out one of these keys sets its field to 0.0; it does not keep what the module had.
    read_float_field(ini, "Grid Point", "InitX", rec, o::grid_init_x, 0.0);
    read_float_field(ini, "Grid Point", "InitY", rec, o::grid_init_y, 0.0);
    read_float_field(ini, "Grid Point", "StepX", rec, o::grid_step_x, 0.0);
    read_float_field(ini, "Grid Point", "StepY", rec, o::grid_step_y, 0.0);
    if (!ini_read_u16("Dilation Corner", "RightBoundOfLCam", rec, o::right_bound_of_lcam, ini, why) ||
        !ini_read_u16("Dilation Corner", "LeftBoundOfRCam", rec, o::left_bound_of_rcam, ini, why) ||
        !ini_read_u16("Object Size", "obj_s2d_size_mm", rec, o::obj_s2d_size_mm, ini, why) ||
        !ini_read_u16("Freeze Pixel", "freeze_pixel_mm", rec, o::freeze_pixel_mm, ini, why) ||
        !ini_read_u16("Gap", "gapX_mm", rec, o::gap_x_mm, ini, why) ||
        !ini_read_u16("Gap", "gapY_mm", rec, o::gap_y_mm, ini, why))
        return false;
    if (!read_u32_not_sentinel(ini, "DILATION_corner", "DILATION_corner_size", rec, o::dilation_corner_size,
                               why))
        return false;
    // Decided by the record's version, not by the file: for a 0x100 record these sections are
    // ignored even when the file has them.
    if (has_panel_mapping(rec)) {
        read_float_field(ini, "Panel Mapping Information", "delta_x", rec, o::delta_x, 0.0);
        read_float_field(ini, "Panel Mapping Information", "delta_y", rec, o::delta_y, 0.0);
        // A missing gain becomes 1.0, where a missing delta becomes 0.0.
        read_float_field(ini, "Panel Mapping Information", "gain_x", rec, o::gain_x, 1.0);
        read_float_field(ini, "Panel Mapping Information", "gain_y", rec, o::gain_y, 1.0);
        // A missing or malformed factory mode gives the function's default fallback and does not
        // refuse the file.
        codec::put_u32le(rec.bytes, o::factory_mode, ini_read_factory_mode(ini));
        // Nested in the panel mapping branch, so ue has an effect only for records of 0x101 and
        // later, which 0x113 satisfies.
        if (ue) {
            for (std::size_t i = 0; i < kUeParamCount; ++i) {
                // Read as a float because append_rows writes these integers in the float text
                // form. A missing index stores 0, so a file without the section clears all the
                // values.
                const std::int32_t value = truncate_to_i32(ini.read_float(kUeSection, ue_key(i), 0.0));
                codec::put_u32le(rec.bytes, o::ue_param + 4 * i, static_cast<std::uint32_t>(value));
            }
        }
    }
    return true;
}

// Takes both letter cases, so 'b' and 'B' give 11. For any other character *value is left alone
// and must not be used.
bool hex_digit(char c, std::uint32_t* value) {
    if (c >= '0' && c <= '9')
        *value = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
        *value = static_cast<std::uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
        *value = static_cast<std::uint32_t>(c - 'A' + 10);
    else
        return false;
    return true;
}

}  // namespace

void model_cfg_ini_entries(const kiv_model_cfg& rec, bool ue, ProfileEntries& out) {
    append_rows(out, rec, ue);
}

bool write_model_cfg_ini(platform::ProfileFile& ini, const kiv_model_cfg& rec) {
    ProfileEntries entries;
    // Leaves out the UE_Param keys, whatever the record's version; choosing the right form is up
    // to the caller.
    append_rows(entries, rec, false);
    return write_profile_entries(ini, entries);
}

bool write_model_cfg_ini_ue(platform::ProfileFile& ini, const kiv_model_cfg& rec) {
    ProfileEntries entries;
    // The UE_Param keys are written whatever the version, so the caller has to pass a record that
    // holds them.
    append_rows(entries, rec, true);
    return write_profile_entries(ini, entries);
}

bool read_model_cfg_ini(platform::ProfileFile& ini, kiv_model_cfg& rec, std::string* why) {
    return read_rows(ini, rec, false, why);
}

bool read_model_cfg_ini_ue(platform::ProfileFile& ini, kiv_model_cfg& rec, std::string* why) {
    return read_rows(ini, rec, true, why);
}

bool ini_read_u16(std::string_view section, std::string_view key, kiv_model_cfg& rec, std::size_t offset,
                  const platform::ProfileFile& ini, std::string* why) {
    const auto value = static_cast<std::uint16_t>(ini.read_integer(section, key, kIniIntegerSentinel));
    // Returns before the store, so the record keeps its old value for a refused key.
    if (value == kIniIntegerSentinel) return rejected(section, key, why);
    codec::put_u16le(rec.bytes, offset, value);
    return true;
}

bool ini_read_u8(std::string_view section, std::string_view key, kiv_model_cfg& rec, std::size_t offset,
                 const platform::ProfileFile& ini, std::string* why) {
    // A byte cannot hold every value a wider field can, so this reader has a sentinel of its own.
    // The byte equal to it cannot be given in the file.
    const auto value = static_cast<std::uint8_t>(ini.read_integer(section, key, kIniByteSentinel));
    if (value == kIniByteSentinel) return rejected(section, key, why);
    codec::put_u8(rec.bytes, offset, value);
    return true;
}

bool ini_read_text(std::string_view section, std::string_view key, kiv_model_cfg& rec, std::size_t offset,
                   const platform::ProfileFile& ini, std::string* why) {
    const std::string text = ini.read_string(section, key, kIniTextSentinel);
    RecordText field{};
    // Two ways to fail with one message: the key is missing, or set_text_value does not take the
    // converted text. The bytes go into a local field first, so the record changes only on
    // success.
    if (text == kIniTextSentinel || !set_text_value(field, codec::utf8_to_utf16(text)))
        return rejected(section, key, why);
    put_text(rec.bytes, offset, field);
    return true;
}

std::uint32_t ini_read_factory_mode(const platform::ProfileFile& ini, std::uint32_t fallback) {
    // read tells a missing key from an empty one; both end in the fallback, the empty one at the
    // length test below.
    const auto text = ini.read("Factory Mode Information", "factory_mode");
    if (!text) return fallback;
    std::string_view digits = *text;
    // The prefix is optional and the digits are hexadecimal either way, matching the "%x" form the
    // writer uses: "10" means 16.
    if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
    // Eight hex digits fill the 32 bits, so a ninth would push the first out. The limit counts
    // leading zeros too, and a lone "0x" is caught here as empty.
    if (digits.empty() || digits.size() > 8) return fallback;
    std::uint32_t value = 0;
    for (char c : digits) {
        std::uint32_t digit = 0;
        // One bad character, a space or a sign included, discards the whole value and not just the
        // rest of it.
        if (!hex_digit(c, &digit)) return fallback;
        // The shift binds tighter than the |. For "1A" value goes from 0 to 1, then to 16 | 10 =
        // 26.
        value = value << 4 | digit;
    }
    return value;
}

}  // namespace kiv
