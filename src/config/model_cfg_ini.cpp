#include "config/model_cfg_ini.hpp"

#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>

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

struct Row {
    std::string_view section;
    std::string_view key;
    std::size_t offset;
    unsigned width;  // bytes of an integer field
    Form form;
    Rows rows = Rows::all;
    bool read = true;  // false: shown only, the field keeps the module's value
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
    {"Exposure time", "novline", o::novline, 1, Form::signed_dec, Rows::all, false},
    {"Exposure time", "Exposurepixel_l", o::exposure_pixel_l, 1, Form::signed_dec, Rows::all, false},
    {"Exposure time", "Exposurepixel_m", o::exposure_pixel_m, 1, Form::signed_dec, Rows::all, false},
    {"Exposure time", "Exposurepixel_h", o::exposure_pixel_h, 1, Form::signed_dec, Rows::all, false},
    {"Threshold", "Light_Threshold", o::light_threshold, 1, Form::signed_dec, Rows::all, false},
    {"Threshold", "Dark_Threshold", o::dark_threshold, 1, Form::signed_dec, Rows::all, false},
    {"Dilation Corner", "RightBoundOfLCam", o::right_bound_of_lcam, 2, Form::signed_dec},
    {"Dilation Corner", "LeftBoundOfRCam", o::left_bound_of_rcam, 2, Form::signed_dec},
    {"Object Size", "obj_s2d_size_mm", o::obj_s2d_size_mm, 2, Form::signed_dec},
    {"Freeze Pixel", "freeze_pixel_mm", o::freeze_pixel_mm, 2, Form::signed_dec},
    {"Gap", "gapX_mm", o::gap_x_mm, 2, Form::signed_dec},
    {"Gap", "gapY_mm", o::gap_y_mm, 2, Form::signed_dec},
    {"Bright Line", "brightLine", o::bright_line, 2, Form::signed_dec, Rows::all, false},
    {"Start Gain", "StartGain", o::start_gain, 2, Form::signed_dec, Rows::all, false},
    {"ExpltPixel", "expltPixel", o::explt_pixel, 4, Form::fixed, Rows::all, false},
    {"Camera Position", "LCamX", o::lcam_x, 4, Form::signed_dec, Rows::all, false},
    {"Camera Position", "LCamY", o::lcam_y, 4, Form::signed_dec, Rows::all, false},
    {"Camera Position", "RCamX", o::rcam_x, 4, Form::signed_dec, Rows::all, false},
    {"Camera Position", "RCamY", o::rcam_y, 4, Form::signed_dec, Rows::all, false},
    {"light Dilation", "light_dilation_lvl", o::light_dilation_lvl, 1, Form::signed_dec, Rows::all, false},
    {"light Erosion", "light_erosion_lvl", o::light_erosion_lvl, 1, Form::signed_dec, Rows::all, false},
    {"Dark Dilation", "dark_dilation_lvl", o::dark_dilation_lvl, 1, Form::signed_dec, Rows::all, false},
    {"Dark Erosion", "dark_erosion_lvl", o::dark_erosion_lvl, 1, Form::signed_dec, Rows::all, false},
    {"96Grid", "grid_Offset", o::grid_offset, 4, Form::signed_dec, Rows::all, false},
    {"96Grid", "grid_CaliStep", o::grid_cali_step, 4, Form::signed_dec, Rows::all, false},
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

void append_rows(ProfileEntries& out, const kiv_model_cfg& rec, bool ue) {
    char version[16];
    std::snprintf(version, sizeof version, "%u.%u", rec.major_version(), rec.minor_version());
    out.push_back({"Public", "Version", version, true, false});  // the record's version stays the module's
    const bool panel = has_panel_mapping(rec);
    for (const Row& row : kRows) {
        if (row.rows == Rows::panel_mapping && !panel) continue;
        out.push_back({std::string(row.section), std::string(row.key), value_text(rec, row), true, row.read});
    }
    if (!ue) return;
    // The INI-file class's float text of the integer value.
    for (std::size_t i = 0; i < kUeParamCount; ++i) {
        const auto value = static_cast<std::int32_t>(get_u32le(rec.bytes, o::ue_param + 4 * i));
        out.push_back({std::string(kUeSection), ue_key(i), codec::format_general(value, 15)});
    }
}

// A key's value that its field holds as written: its checked value, or
// nullopt for a missing key (`missing` set; an empty value counts as missing,
// as it gives the INI-file class's readers their default) or a refused value
// (reported).
std::optional<CheckedValue> checked(const platform::ProfileFile& ini, std::string_view section,
                                    std::string_view key, const ValueRule& rule, FileValueReport& report,
                                    bool* missing = nullptr) {
    const auto text = ini.read(section, key);
    if (missing) *missing = !text || text->empty();
    if (!text || text->empty()) return std::nullopt;
    const CheckedValue v = check_value(rule, *text);
    if (v.held) return v;
    report.refuse(ini, section, key, *text, rule);
    return std::nullopt;
}

// The INI-file class's integer reader: decimal or 0x hex, 9999 standing for a missing key.
ValueRule ini_integer_rule(std::int64_t min, std::int64_t max, std::int64_t missing_mark) {
    ValueRule rule = signed_rule(min, max, IntegerText::decimal_or_hex);
    rule.missing_mark = missing_mark;
    return rule;
}

// A 4-byte integer field (unsigned, or signed when `is_signed`): false when
// missing or refused; 9999 stands for a missing key.
bool read_u32_not_sentinel(const platform::ProfileFile& ini, std::string_view section, std::string_view key,
                           kiv_model_cfg& rec, std::size_t offset, bool is_signed, std::string* why,
                           FileValueReport& report) {
    const ValueRule rule = is_signed ? ini_integer_rule(INT32_MIN, INT32_MAX, kIniIntegerSentinel)
                                     : ini_integer_rule(0, UINT32_MAX, kIniIntegerSentinel);
    bool missing = false;
    const auto v = checked(ini, section, key, rule, report, &missing);
    if (missing) return rejected(section, key, why);
    if (!v) return false;
    codec::put_u32le(rec.bytes, offset, static_cast<std::uint32_t>(v->integer));
    return true;
}

// A float field; a missing key gives `fallback`, as the INI-file class's reader does.
bool read_float_field(const platform::ProfileFile& ini, std::string_view section, std::string_view key,
                      kiv_model_cfg& rec, std::size_t offset, double fallback, FileValueReport& report) {
    bool missing = false;
    const auto v = checked(ini, section, key, float_rule(), report, &missing);
    if (missing) {
        put_f32le(rec.bytes, offset, codec::to_float(fallback));
        return true;
    }
    if (!v) return false;
    const float read = codec::to_float(v->real);
    // A NaN of the sign the module's one has is what the writer wrote for it: the payload stays.
    const float held = get_f32le(rec.bytes, offset);
    if (!(std::isnan(read) && std::isnan(held) && std::signbit(read) == std::signbit(held)))
        put_f32le(rec.bytes, offset, read);
    return true;
}

bool read_rows(platform::ProfileFile& ini, kiv_model_cfg& rec, bool ue, std::string* why,
               FileValueReport& report) {
    // A missing key ends the read at once, as it always has; a refused value is
    // noted and the read goes on, so that every value that is not taken is named.
    std::size_t refusals = report.refusals().size();
    bool missing = false;
    const auto go = [&](bool accepted) {
        const std::size_t now = report.refusals().size();
        if (!accepted && now == refusals) missing = true;
        refusals = now;
        return !missing;
    };
    const auto u16 = [&](std::string_view section, std::string_view key, std::size_t offset) {
        return go(ini_read_u16(section, key, rec, offset, ini, why, &report));
    };
    const auto u8 = [&](std::string_view section, std::string_view key, std::size_t offset) {
        return go(ini_read_u8(section, key, rec, offset, ini, why, &report));
    };
    const auto u32 = [&](std::string_view section, std::string_view key, std::size_t offset, bool is_signed) {
        return go(read_u32_not_sentinel(ini, section, key, rec, offset, is_signed, why, report));
    };
    const auto real = [&](std::string_view section, std::string_view key, std::size_t offset,
                          double fallback) {
        return go(read_float_field(ini, section, key, rec, offset, fallback, report));
    };
    if (!u16("Public", "VID", o::vid) || !u16("Public", "PID", o::pid) ||
        !u16("Customer", "SerialNumber", o::serial_number) || !u8("Customer", "Product", o::product))
        return false;
    for (const auto& [key, offset] : {std::pair{"model_name", o::model_name},
                                      {"bar_code", o::bar_code},
                                      {"manufacturer", o::manufacturer},
                                      {"product_type2", o::product_type2},
                                      {"serial_num2", o::serial_num2}})
        if (!go(ini_read_text("Model Information", key, rec, offset, ini, why, &report))) return false;
    if (!u8("LED Asynchronous", "Enabled", o::led_async_enabled) ||
        !u16("LED Asynchronous", "TimeDelay", o::led_async_time_delay) ||
        !u8("Auto Refresh", "Enabled", o::auto_refresh_enabled))
        return false;
    if (!u32("Resolution", "Width", o::resolution_width, false) ||
        !u32("Resolution", "Height", o::resolution_height, false) ||
        !u32("Active Area", "Width", o::active_area_width, true) ||
        !u32("Active Area", "Height", o::active_area_height, true))
        return false;
    real("Grid Point", "InitX", o::grid_init_x, 0.0);
    real("Grid Point", "InitY", o::grid_init_y, 0.0);
    real("Grid Point", "StepX", o::grid_step_x, 0.0);
    real("Grid Point", "StepY", o::grid_step_y, 0.0);
    if (!u16("Dilation Corner", "RightBoundOfLCam", o::right_bound_of_lcam) ||
        !u16("Dilation Corner", "LeftBoundOfRCam", o::left_bound_of_rcam) ||
        !u16("Object Size", "obj_s2d_size_mm", o::obj_s2d_size_mm) ||
        !u16("Freeze Pixel", "freeze_pixel_mm", o::freeze_pixel_mm) || !u16("Gap", "gapX_mm", o::gap_x_mm) ||
        !u16("Gap", "gapY_mm", o::gap_y_mm))
        return false;
    if (!u32("DILATION_corner", "DILATION_corner_size", o::dilation_corner_size, true)) return false;
    if (has_panel_mapping(rec)) {
        real("Panel Mapping Information", "delta_x", o::delta_x, 0.0);
        real("Panel Mapping Information", "delta_y", o::delta_y, 0.0);
        real("Panel Mapping Information", "gain_x", o::gain_x, 1.0);
        real("Panel Mapping Information", "gain_y", o::gain_y, 1.0);
        // Written with "%x": hexadecimal digits; a missing key gives the integer reader's default.
        bool absent = false;
        if (const auto v =
                checked(ini, "Factory Mode Information", "factory_mode", hex_digits_rule(8), report, &absent))
            codec::put_u32le(rec.bytes, o::factory_mode, static_cast<std::uint32_t>(v->integer));
        else if (absent)
            codec::put_u32le(rec.bytes, o::factory_mode, 0xFFFFFFFF);
        for (std::size_t i = 0; ue && i < kUeParamCount; ++i) {
            // The field is a signed 32-bit integer: a whole number, 0 when missing.
            std::int32_t value = 0;
            if (const auto v = checked(ini, kUeSection, ue_key(i), whole_float_rule(), report, &absent))
                value = static_cast<std::int32_t>(v->integer);
            else if (!absent)
                continue;
            codec::put_u32le(rec.bytes, o::ue_param + 4 * i, static_cast<std::uint32_t>(value));
        }
    }
    if (!report.refused()) return true;
    if (why) *why = report.refusal_summary();
    return false;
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

bool read_model_cfg_ini(platform::ProfileFile& ini, kiv_model_cfg& rec, std::string* why,
                        FileValueReport* report) {
    FileValueReport local;
    return read_rows(ini, rec, false, why, report ? *report : local);
}

bool read_model_cfg_ini_ue(platform::ProfileFile& ini, kiv_model_cfg& rec, std::string* why,
                           FileValueReport* report) {
    FileValueReport local;
    return read_rows(ini, rec, true, why, report ? *report : local);
}

bool ini_read_u16(std::string_view section, std::string_view key, kiv_model_cfg& rec, std::size_t offset,
                  const platform::ProfileFile& ini, std::string* why, FileValueReport* report) {
    FileValueReport local;
    bool missing = false;
    const auto v = checked(ini, section, key, ini_integer_rule(0, 0xFFFF, kIniIntegerSentinel),
                           report ? *report : local, &missing);
    if (missing) return rejected(section, key, why);
    if (!v) return false;
    codec::put_u16le(rec.bytes, offset, static_cast<std::uint16_t>(v->integer));
    return true;
}

bool ini_read_u8(std::string_view section, std::string_view key, kiv_model_cfg& rec, std::size_t offset,
                 const platform::ProfileFile& ini, std::string* why, FileValueReport* report) {
    FileValueReport local;
    bool missing = false;
    const auto v = checked(ini, section, key, ini_integer_rule(0, 0xFF, kIniByteSentinel),
                           report ? *report : local, &missing);
    if (missing) return rejected(section, key, why);
    if (!v) return false;
    codec::put_u8(rec.bytes, offset, static_cast<std::uint8_t>(v->integer));
    return true;
}

bool ini_read_text(std::string_view section, std::string_view key, kiv_model_cfg& rec, std::size_t offset,
                   const platform::ProfileFile& ini, std::string* why, FileValueReport* report) {
    FileValueReport local;
    const auto text = ini.read(section, key);
    if (!text || *text == kIniTextSentinel) return rejected(section, key, why);
    const CheckedValue v = check_value(text_rule(kRecordTextMaxLength), *text);
    RecordText field{};
    if (!v.held || !set_text_value(field, codec::utf8_to_utf16(*text))) {
        (report ? *report : local).refuse_long_text(ini, section, key, *text, v.chars, kRecordTextMaxLength);
        return false;
    }
    put_text(rec.bytes, offset, field);
    return true;
}

}  // namespace kiv
