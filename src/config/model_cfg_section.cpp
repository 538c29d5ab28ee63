#include "config/model_cfg_section.hpp"

#include <array>
#include <string>

#include "codec/bytes.hpp"
#include "codec/text.hpp"
#include "config/model_cfg_layout2.hpp"
#include "config/profile_values.hpp"
#include "config/record_fields.hpp"
#include "log/log.hpp"

namespace kiv {

namespace {

namespace o2 = layout2_off;

enum class Kind { u8, u16, text };
// Applies to output only; read_key goes by Kind alone.
enum class WrittenAs { uint, hex, str };

struct Key {
    std::string_view name;
    std::size_t offset;
    Kind kind;
    WrittenAs written_as;
    bool read;
    // A text longer than the field: the identifiers are refused (cut, they
    // would name another unit or a code that no longer matches its label);
    // the names for people are written cut, with a warning, since their first
    // 19 characters still say what they name.
    TextTooLong too_long = TextTooLong::refused;
};

constexpr std::array<Key, 18> kKeys = {{
    {"length", model_cfg_off::length, Kind::u16, WrittenAs::uint, false},
    {"major_version", model_cfg_off::major_version, Kind::u8, WrittenAs::hex, false},
    {"minor_version", model_cfg_off::minor_version, Kind::u8, WrittenAs::hex, false},
    {"vid", o2::vid, Kind::u16, WrittenAs::hex, false},
    {"pid", o2::pid, Kind::u16, WrittenAs::hex, false},
    {"bcdDevice", o2::bcd_device, Kind::u16, WrittenAs::hex, true},
    {"model_name", o2::model_name, Kind::text, WrittenAs::str, true, TextTooLong::cut},
    {"bar_code", o2::bar_code, Kind::text, WrittenAs::str, true},
    {"manufacturer", o2::manufacturer, Kind::text, WrittenAs::str, true, TextTooLong::cut},
    {"product_type", o2::product_type, Kind::text, WrittenAs::str, true, TextTooLong::cut},
    {"serial_num", o2::serial_num, Kind::text, WrittenAs::str, true},
    {"led_async", o2::led_async, Kind::u8, WrittenAs::uint, true},
    {"led_delay_us", o2::led_delay_us, Kind::u16, WrittenAs::uint, true},
    {"update_refresh", o2::update_refresh, Kind::u8, WrittenAs::uint, true},
    {"resolutionX", o2::resolution_x, Kind::u16, WrittenAs::uint, true},
    {"resolutionY", o2::resolution_y, Kind::u16, WrittenAs::uint, true},
    {"physicalX", o2::physical_x, Kind::u16, WrittenAs::uint, true},
    {"physicalY", o2::physical_y, Kind::u16, WrittenAs::uint, true},
}};

// Text rows must not come here, since anything but u8 is read as 16 bits, low byte first: bytes 03
// 02 give 0x0203.
std::uint32_t number_of(const kiv_model_cfg& rec, const Key& k) {
    return k.kind == Kind::u8 ? codec::get_u8(rec.bytes, k.offset) : codec::get_u16le(rec.bytes, k.offset);
}

std::string key_text(const kiv_model_cfg& rec, const Key& k) {
    switch (k.written_as) {
        case WrittenAs::uint:
            return std::to_string(number_of(rec, k));
        case WrittenAs::hex:
            return hex_text(number_of(rec, k));
        case WrittenAs::str:
            return codec::utf16_to_utf8(text_value(get_text(rec.bytes, k.offset)));
    }
    return {};
}

KeyRead read_key(kiv_model_cfg& rec, const platform::ProfileFile& file, const Key& k,
                 FileValueReport& report) {
    if (k.kind == Kind::text) {
        std::string text;
        const KeyRead read =
            prof_read_str(file, kModelCfgSection, k.name, text, kRecordTextChars, k.too_long, report);
        if (read != KeyRead::taken) return read;
        RecordText field{};
        // prof_read_str kept at most 19 characters, which always fit.
        set_text_value(field, codec::utf8_to_utf16(text));
        put_text(rec.bytes, k.offset, field);
        return read;
    }
    std::uint32_t v = 0;
    const KeyRead read =
        prof_read_uint(file, kModelCfgSection, k.name, k.kind == Kind::u8 ? 0xFF : 0xFFFF, v, report);
    if (read != KeyRead::taken) return read;
    if (k.kind == Kind::u8)
        codec::put_u8(rec.bytes, k.offset, static_cast<std::uint8_t>(v));
    else
        codec::put_u16le(rec.bytes, k.offset, static_cast<std::uint16_t>(v));
    return read;
}

// An empty value is not accepted and keeps the record's text; when that text is
// empty too, as Get wrote it, nothing is lost and nothing needs saying.
bool keeps_empty_text(const kiv_model_cfg& rec, const platform::ProfileFile& file, const Key& k) {
    if (k.kind != Kind::text) return false;
    const auto value = file.read(kModelCfgSection, k.name);
    return value && value->empty() && text_value(get_text(rec.bytes, k.offset)).empty();
}

}  // namespace

void model_cfg_def_entries(const kiv_model_cfg& rec, ProfileEntries& out) {
    for (const Key& k : kKeys)
        out.push_back({std::string(kModelCfgSection), std::string(k.name), key_text(rec, k), true, k.read});
}

bool write_model_cfg_def(platform::ProfileFile& file, const kiv_model_cfg& rec) {
    ProfileEntries entries;
    model_cfg_def_entries(rec, entries);
    return write_profile_entries(file, entries);
}

bool read_model_cfg_def(kiv_model_cfg& rec, const platform::ProfileFile& file, FileValueReport* report) {
    FileValueReport local;
    FileValueReport& values = report ? *report : local;
    // Read into a copy: a refused value leaves the whole record as it was.
    kiv_model_cfg read = rec;
    bool refused = false;
    for (const Key& k : kKeys) {
        if (!k.read) continue;
        const KeyRead r = read_key(read, file, k, values);
        refused |= r == KeyRead::refused;
        if (r != KeyRead::missing || keeps_empty_text(read, file, k)) continue;
        log_printf("[Warning] Missing %.*s.\n", static_cast<int>(k.name.size()), k.name.data());
    }
    if (refused) return false;
    rec = read;
    return true;
}

}  // namespace kiv
