/*
 * Carries a version 10 working record to the INI section of the operator's file and back. Writing
 * and comparing go through one list of named fields, so both give the same names, order and value
 * texts. Reading lays the file over a record the caller has already filled, so a key the file
 * lacks keeps the bytes held there and is only warned of. The keys at fixed offsets are read
 * first, then the named values of the parameter table or the version 9 keys. A refused value makes
 * the read fail with the record as it was before the call.
 */
#include "config/cali_ini.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "codec/bytes.hpp"
#include "codec/number_text.hpp"
#include "codec/text_scanner.hpp"
#include "config/cali_param.hpp"
#include "config/cali_regs.hpp"
#include "config/profile_values.hpp"
#include "config/record_fields.hpp"
#include "log/log.hpp"

namespace kiv {

namespace {

namespace L = cali_v10;
using platform::ProfileFile;

// A key name with a place for the camera number, and where that key's value for camera 0 lies; the
// other cameras follow two bytes apart.
struct CameraValueKey {
    const char* format;
    std::size_t offset;  // three 16-bit values, cameras 0 to 2
};
// The order here is the order in which the keys are written, listed and read. Camera 2 of
// cam%u_light_avg, for example, lies at 371 + 2 * 2 = 375.
constexpr CameraValueKey kCameraValues[] = {
    {"cam%u_middle_b_l", L::middle_b_l},   {"cam%u_middle_b_r", L::middle_b_r},
    {"cam%u_reflect_b_l", L::reflect_b_l}, {"cam%u_reflect_b_r", L::reflect_b_r},
    {"cam%u_light_avg", L::light_avg},     {"cam%u_exposure_us", L::exposure_us},
};

// A format may use fewer than three numbers: snprintf ignores the surplus arguments. A name longer
// than 63 characters would be cut off, so a new format has to stay below that.
std::string key_of(const char* format, unsigned a, unsigned b = 0, unsigned c = 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, a, b, c);
    return buf;
}

// Every post-calibration key with its element's offset, in the file's order.
template <typename Visit>
void for_each_post_cali(Visit visit) {
    // The matrix number counts from 0 in the key, but row and column count from 1. With i = 1, j =
    // 2, k = 0 the key is "post_cali1_31" and its offset 383 + 36 + 24 = 443.
    for (unsigned i = 0; i < 2; ++i)
        for (unsigned j = 0; j < 3; ++j)
            for (unsigned k = 0; k < 3; ++k)
                visit(key_of("post_cali%u_%u%u", i, j + 1, k + 1), L::post_cali + 36 * i + 12 * j + 4 * k);
}

// Joins the camera number and the setting's suffix. The suffix table is indexed by setting, so
// `setting` must be below kCaliCamSettings.
std::string setting_key(std::size_t setting, unsigned camera) {
    return "cam" + std::to_string(camera) + "_" + std::string(kCaliSettingKeySuffixes[setting]);
}

void warn_missing(const std::string& key) { log_printf("[Warning] Missing %s.\r\n", key.c_str()); }

// Steps shared by both readers: nf_cam, the per-camera values, the matrices,
// the settings laid over the register list, nf_profile. False when a value
// is refused (`work` then unchanged) or the settings need more entries than
// the register list has room for.
bool read_v10_keys(cali_buffer work, const ProfileFile& file, FileValueReport& report) {
    // Read into a copy: a refused value leaves the whole record as it was.
    std::vector<std::uint8_t> read(work.begin(), work.end());
    // Refusals are collected rather than returned at once, so one pass puts every key read here
    // through the report before the read fails.
    bool refused = false;
    // Every read result has to pass through here: it remembers a refusal and tells the caller
    // whether the value is to be stored.
    const auto note = [&](KeyRead r) {
        refused |= r == KeyRead::refused;
        return r == KeyRead::taken;
    };
    // nf_cam shares its byte with six carried bits, so only bits 0 and 1 are replaced. A byte of
    // 0xA5 with nf_cam = 2 becomes 0xA4 | 0x02 = 0xA6.
    std::uint32_t nf_cam = 0;
    const KeyRead nf_cam_read =
        prof_read_uint(file, kCaliIniSection, "nf_cam", cali_off::nf_cam_mask, nf_cam, report);
    if (note(nf_cam_read))
        read[cali_off::flags] = static_cast<std::uint8_t>((read[cali_off::flags] & ~cali_off::nf_cam_mask) |
                                                          (nf_cam & cali_off::nf_cam_mask));
    else if (nf_cam_read == KeyRead::missing)
        warn_missing("nf_cam");

    // Stores a 16-bit value in the copy only when it was taken; the limit 0xFFFF passed to the
    // read makes the narrowing cast lossless. A missing key leaves the two bytes as they were.
    const auto read_u16 = [&](const std::string& key, std::size_t at) {
        std::uint32_t value = 0;
        const KeyRead r = prof_read_uint(file, kCaliIniSection, key, 0xFFFF, value, report);
        if (note(r))
            codec::put_u16le(read, at, static_cast<std::uint16_t>(value));
        else if (r == KeyRead::missing)
            warn_missing(key);
    };
    for (const auto& field : kCameraValues)
        for (unsigned c = 0; c < L::cameras; ++c) read_u16(key_of(field.format, c), field.offset + 2 * c);
    for_each_post_cali([&](const std::string& key, std::size_t at) {
        float value = get_f32le(read, at);  // a NaN read over a NaN keeps this one's payload
        const KeyRead r = prof_read_float(file, kCaliIniSection, key, value, report);
        if (note(r))
            put_f32le(read, at, value);
        else if (r == KeyRead::missing)
            warn_missing(key);
    });

    // The settings have no bytes of their own in the record: they are gathered here for all
    // cameras first, because the register list is updated from the complete set in one call.
    cali_cams_settings settings{};
    for (std::size_t s = 0; s < kCaliCamSettings; ++s)
        for (unsigned c = 0; c < L::cameras; ++c) {
            const std::string key = setting_key(s, c);
            const KeyRead r = prof_read_switch(file, kCaliIniSection, key, setting_rule(kCaliSettingMax[s]),
                                               settings[c][s], report);
            // note() has to come first in this condition. With the order swapped, a refused value
            // would end the test at `r == KeyRead::missing` and never be recorded.
            if (!note(r) && r == KeyRead::missing) warn_missing(key);
        }
    read_u16("nf_profile", L::nf_profile);
    if (refused) return false;
    // Only what the settings change: entries the settings cannot express stay.
    if (!cali_regs_update(std::span<std::uint8_t>(read).subspan(L::reg_list, kCaliRegListBytes), settings)) {
        // The update ran on the copy, so `work` still holds its old register list when this fails.
        log_printf("The camera settings need more register entries than the list holds (%zu).\r\n",
                   L::reg_entries);
        return false;
    }
    // The only write to `work` in this function, reached once no value was refused and the
    // register list had room.
    std::copy(read.begin(), read.end(), work.begin());
    return true;
}

// The value of a version 9 key whose text holds several numbers: all of
// `count` must match, else nothing.
bool read_pattern(const ProfileFile& file, const std::string& key, const char* pattern, std::size_t count,
                  std::span<codec::ScanValue> values) {
    // An absent key and one with an empty value both count as no match; the caller then warns that
    // the key is missing.
    const auto text = file.read(kCaliIniSection, key);
    if (!text || text->empty()) return false;
    codec::TextScanner scanner(*text);
    // The scanner writes straight into `values`, so after a partial match some of them may be
    // filled although the result is false. Callers clear the array before each call and use it
    // only on true.
    return scanner.scan_either_separator(pattern, values).converted >= count;
}

// Takes the keys of the version 9 form and offers each number to the named values under a name
// built from its key. Nothing here is refused: a key that does not match is warned of and skipped,
// so the caller needs no way back after this step.
void read_v9_keys(cali_buffer work, const ProfileFile& file) {
    const auto values = cali_named_values(work);
    std::array<codec::ScanValue, 6> v{};
    for (unsigned c = 0; c < 3; ++c)
        for (unsigned p = 0; p < 2; ++p) {
            const std::string key = key_of("cam%u_poly%u", c, p);
            v = {};
            if (!read_pattern(file, key, "%e %e %e %e %e %e", 6, v)) {
                warn_missing(key);
                continue;
            }
            // The numbers in the text follow the record's slot order, not the coefficient number.
            // For cam1_poly0 the first number goes to "cam1_poly0_coe04", the fifth to
            // "cam1_poly0_coe00" and the sixth to "cam1_poly0_coe05".
            for (std::size_t q = 0; q < 6; ++q)
                cali_param_store(values, key + key_of("_coe%02u", cali_v9::coefficient_of_slot[q]),
                                 v[q].real);
        }
    // No record field takes these (see the header): a value that is no float
    // counts as not matching, as a pattern that does not match in full does.
    const auto read_float_key = [&](const std::string& key) {
        const auto text = file.read(kCaliIniSection, key);
        const CheckedValue value = check_value(float_rule(), text.value_or(""));
        if (text && !text->empty() && value.held)
            cali_param_store(values, key, codec::to_float(value.real));
        else
            warn_missing(key);
    };
    for (unsigned c = 0; c < 4; ++c) {
        read_float_key(key_of("cam%u_pos_x", c));
        read_float_key(key_of("cam%u_pos_y", c));
    }
    for (unsigned c = 0; c < 3; ++c) read_float_key(key_of("cam%u_thr", c));
    for (unsigned c = 0; c < 3; ++c) read_float_key(key_of("cam%u_poly_sel", c));
    // One key gives three named values, all stored as floats. The text "12,34,1.5" under
    // jig_cam0_pt03 offers 12 as jig_cam0_pt03_l, 34 as jig_cam0_pt03_r and 1.5 as
    // jig_cam0_pt03_wp. Unless all three numbers match, none is stored.
    const auto read_point = [&](const std::string& key) {
        v = {};
        if (!read_pattern(file, key, "%u,%u,%e", 3, v)) {
            warn_missing(key);
            return;
        }
        cali_param_store(values, key + "_l", static_cast<float>(v[0].integer));
        cali_param_store(values, key + "_r", static_cast<float>(v[1].integer));
        cali_param_store(values, key + "_wp", v[2].real);
    };
    for (unsigned c = 0; c < 3; ++c)
        for (unsigned n = 0; n < cali_v9::jig_point_count; ++n) read_point(key_of("jig_cam%u_pt%02u", c, n));
    for (unsigned s = 0; s < 2; ++s)
        for (unsigned n = 0; n < cali_v9::cali_point_count; ++n)
            read_point(key_of("jig_cam01_%u_cali_pt%02u", s, n));
    // These sets are numbered 1 and 2, after their cameras, while the loop above uses 0 and 1.
    // Starting at 0 would ask for keys of another name.
    for (unsigned s = 1; s < 3; ++s)
        for (unsigned n = 0; n < cali_v9::cali_point_count; ++n)
            read_point(key_of("jig_cam12_%u_cali_pt%02u", s, n));
}

// Every version 9 key, as read_v9_keys reads them.
std::vector<std::string> v9_key_names() {
    // These are the keys as they stand in the file, without the endings (_coe04, _l, _r, _wp) that
    // read_v9_keys adds when storing. The two functions repeat the same loops, so a key added to
    // one has to be added to the other; otherwise cali_ini_unwritten_keys gives it the general
    // reason.
    std::vector<std::string> names;
    for (unsigned c = 0; c < 3; ++c)
        for (unsigned p = 0; p < 2; ++p) names.push_back(key_of("cam%u_poly%u", c, p));
    for (unsigned c = 0; c < 4; ++c) {
        names.push_back(key_of("cam%u_pos_x", c));
        names.push_back(key_of("cam%u_pos_y", c));
    }
    for (unsigned c = 0; c < 3; ++c) names.push_back(key_of("cam%u_thr", c));
    for (unsigned c = 0; c < 3; ++c) names.push_back(key_of("cam%u_poly_sel", c));
    for (unsigned c = 0; c < 3; ++c)
        for (unsigned n = 0; n < cali_v9::jig_point_count; ++n)
            names.push_back(key_of("jig_cam%u_pt%02u", c, n));
    for (unsigned s = 0; s < 2; ++s)
        for (unsigned n = 0; n < cali_v9::cali_point_count; ++n)
            names.push_back(key_of("jig_cam01_%u_cali_pt%02u", s, n));
    for (unsigned s = 1; s < 3; ++s)
        for (unsigned n = 0; n < cali_v9::cali_point_count; ++n)
            names.push_back(key_of("jig_cam12_%u_cali_pt%02u", s, n));
    return names;
}

// Compares without regard to case, for the letters A to Z only and independent of the locale:
// "JIG_cam0_pt00" equals "jig_cam0_pt00".
bool same_key_name(std::string_view a, std::string_view b) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

// The file exists and can be read; otherwise the caller's error box.
bool readable(const std::filesystem::path& path, const ProfileFile& file,
              const cali_file_error_handler& on_file_error) {
    // The overload with an error code does not throw for a path that cannot be examined; it
    // returns false, and the file is then treated like a missing one.
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    if (exists) (void)file.lines();  // reads the file, which sets the error of one that cannot be read
    if (exists && file.ok()) return true;
    // A missing file and an unreadable one get the same box. The handler is optional, and the
    // result is false with or without it.
    if (on_file_error) on_file_error(kCaliFileErrorText, kCaliFileErrorCaption);
    return false;
}

}  // namespace

// Lists the keys that have a fixed place in the record, each with its value text and the bytes it
// comes from. cali_ini_write writes this list and cali_ini_has_form takes its names from it,
// whereas read_v10_keys spells the keys out itself, so a new key has to be added in both places.
std::vector<cali_field> cali_ini_key_fields(const_cali_buffer work) {
    std::vector<cali_field> fields;
    fields.push_back(
        {"nf_cam", cali_off::flags, 1, std::to_string(work[cali_off::flags] & cali_off::nf_cam_mask)});
    for (const auto& field : kCameraValues)
        for (unsigned c = 0; c < L::cameras; ++c)
            fields.push_back({key_of(field.format, c), field.offset + 2 * c, 2,
                              std::to_string(codec::get_u16le(work, field.offset + 2 * c))});
    for_each_post_cali([&](const std::string& key, std::size_t at) {
        fields.push_back({key, at, 4, float_text(get_f32le(work, at))});
    });
    cali_cams_settings settings;
    cali_regs_parse(settings, std::span<const std::uint8_t>(work).subspan(L::reg_list, kCaliRegListBytes));
    // The settings are read from the whole register list.
    for (std::size_t s = 0; s < kCaliCamSettings; ++s)
        for (unsigned c = 0; c < L::cameras; ++c)
            fields.push_back(
                {setting_key(s, c), L::reg_list, kCaliRegListBytes, switch_text(settings[c][s])});
    fields.push_back({"nf_profile", L::nf_profile, 2, std::to_string(codec::get_u16le(work, L::nf_profile))});
    return fields;
}

// Adds the named values to the fixed keys. Value i lies at 1024 + 4 * i, so value 10 is at 1064
// and the last, 1791, ends exactly at byte 8192. An entry has to be both defined and marked used
// to appear, the same test cali_ini_write makes.
std::vector<cali_field> cali_ini_fields(const_cali_buffer work) {
    std::vector<cali_field> fields = cali_ini_key_fields(work);
    const cali_param_table& table = cali_param_tbl();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].defined && table[i].used) {
            const std::size_t at = L::named_values + 4 * i;
            fields.push_back({table[i].name, at, 4, float_text(get_f32le(work, at))});
        }
    return fields;
}

// Builds the list of keys and values the file form gives for the module's record and has
// unwritten_keys hold the operator's file against it. `record_version` is the version of the
// module's own record; it names the record in the reason and decides whether the version 9 keys
// get a reason of their own.
std::vector<UnwrittenKey> cali_ini_unwritten_keys(const ProfileFile& file, const_cali_buffer module_work,
                                                  std::uint8_t record_version) {
    ProfileEntries shown;
    const std::string section(kCaliIniSection);
    // Written for the operator to see; a Set keeps the module's length and version.
    shown.push_back(
        {section, "length", std::to_string(codec::get_u16le(module_work, cali_off::length)), true, false});
    shown.push_back({section, "version", std::to_string(module_work[cali_off::version]), true, false});
    for (const cali_field& f : cali_ini_fields(module_work)) shown.push_back({section, f.name, f.value});
    std::vector<UnwrittenKey> keys = unwritten_keys(
        file, shown, {}, "a version " + std::to_string(record_version) + " calibration record");
    if (record_version != 9) return keys;
    // The version 9 reader reads these keys, but the working form has no place for them.
    const std::vector<std::string> v9 = v9_key_names();
    // Only a key without a module value can get the version 9 reason; one that the file form shows
    // with a value keeps the reason it already has.
    for (UnwrittenKey& k : keys)
        if (k.module.empty() &&
            std::any_of(v9.begin(), v9.end(), [&](const std::string& n) { return same_key_name(n, k.key); }))
            k.why = "a Set keeps the module's version 9 fields as they are, having no names for them";
    return keys;
}

// The zeroed record serves only to obtain the key names. A single one of them with a non-empty
// value is enough. The length and version keys, the named values and the version 9 keys are not in
// that list, so a file holding nothing else does not count as having the form.
bool cali_ini_has_form(const ProfileFile& file) {
    kiv_cali_info empty{};
    for (const cali_field& field : cali_ini_key_fields(empty)) {
        const auto value = file.read(kCaliIniSection, field.name);
        if (value && !value->empty()) return true;
    }
    return false;
}

// Returns false with the file object's error logged and, when `why` is given, copied there.
// Nothing is complete until commit() has succeeded, so its result decides the outcome.
bool cali_ini_write(const std::filesystem::path& path, const_cali_buffer work, std::string* why) {
    // Built whole and put in place of the previous file in one step.
    ProfileFile file(path, platform::ProfileMode::in_memory);
    const auto fail = [&] {
        log_printf("%s\r\n", file.error().c_str());
        if (why) *why = file.error();
        return false;
    };
    if (!prof_write_uint(file, kCaliIniSection, "length", codec::get_u16le(work, cali_off::length)) ||
        !prof_write_uint(file, kCaliIniSection, "version", work[cali_off::version]))
        return fail();
    for (const cali_field& field : cali_ini_key_fields(work))
        if (!prof_write_str(file, kCaliIniSection, field.name, field.value)) return fail();
    const cali_param_table& table = cali_param_tbl();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].defined && table[i].used)
            prof_write_float(file, kCaliIniSection, table[i].name, get_f32le(work, L::named_values + 4 * i));
    if (!file.commit()) return fail();
    return true;
}

// Two passes: the fixed keys, then the named values. A refusal in the first ends the read at once,
// so the report then says nothing of the named values. `report` may be null; values are still
// refused, only the details are dropped.
bool cali_ini_read_v10(cali_buffer work, const ProfileFile& file, FileValueReport* report) {
    FileValueReport local;
    FileValueReport& values = report ? *report : local;
    // Taken before the first pass, since read_v10_keys changes `work` when it succeeds and a named
    // value refused afterwards has to undo that too.
    const std::vector<std::uint8_t> held(work.begin(), work.end());
    if (!read_v10_keys(work, file, values)) return false;
    const cali_param_table& table = cali_param_tbl();
    bool refused = false;
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Each defined entry is looked up, whether marked used or not, so a file can supply a
        // value that the writer would have left out.
        if (!table[i].defined) continue;
        // The held value is the starting point, as for the matrices, so that a NaN read over a NaN
        // keeps the payload in the record.
        float value = get_f32le(work, L::named_values + 4 * i);
        const KeyRead r = prof_read_float(file, kCaliIniSection, table[i].name, value, values);
        // The loop goes on after a refusal so that the remaining named values are reported as
        // well; the record is put back once at the end.
        refused |= r == KeyRead::refused;
        if (r == KeyRead::taken) put_f32le(work, L::named_values + 4 * i, value);
        if (r == KeyRead::missing) warn_missing(table[i].name);
    }
    // A refused value leaves the whole record as it was.
    if (refused) std::copy(held.begin(), held.end(), work.begin());
    return !refused;
}

// The shared keys come first because only they can fail. Once they are stored, the version 9 keys
// merely add named values, so no copy of the record is needed here.
bool cali_ini_read_v9(cali_buffer work, const ProfileFile& file, FileValueReport* report) {
    FileValueReport local;
    if (!read_v10_keys(work, file, report ? *report : local)) return false;
    read_v9_keys(work, file);
    return true;
}

// The handler is called only for a file that cannot be opened or read. A refused value also gives
// false, but without the box; the caller learns of it through `report`.
bool cali_ini_read_v10(cali_buffer work, const std::filesystem::path& path,
                       const cali_file_error_handler& on_file_error, FileValueReport* report) {
    const ProfileFile file(path);
    if (!readable(path, file, on_file_error)) return false;
    return cali_ini_read_v10(work, file, report);
}

// Opens the file and handles its errors as the version 10 form does, with `work` untouched when
// the file cannot be read.
bool cali_ini_read_v9(cali_buffer work, const std::filesystem::path& path,
                      const cali_file_error_handler& on_file_error, FileValueReport* report) {
    const ProfileFile file(path);
    if (!readable(path, file, on_file_error)) return false;
    return cali_ini_read_v9(work, file, report);
}

}  // namespace kiv
