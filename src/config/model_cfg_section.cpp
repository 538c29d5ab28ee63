/*
 * Converts the identity and panel fields of a layout-2 record to text and back, driven by one
 * table that ties each key to its offset, width and text form. Writing walks the whole table;
 * reading takes only the rows marked for it and lays them over a record already in memory, so a
 * value the file does not supply keeps its bytes. A bad or missing key costs a warning at most and
 * never fails the read.
 */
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
    // False for a key that is written for information: an edit to it in the file is ignored
    // without a warning.
    bool read;
};

// The row order is the order of the keys in the file. The length, version, vid and pid rows are
// not read back, so a file cannot change them in the record.
constexpr std::array<Key, 18> kKeys = {{
    {"length", model_cfg_off::length, Kind::u16, WrittenAs::uint, false},
    {"major_version", model_cfg_off::major_version, Kind::u8, WrittenAs::hex, false},
    {"minor_version", model_cfg_off::minor_version, Kind::u8, WrittenAs::hex, false},
    {"vid", o2::vid, Kind::u16, WrittenAs::hex, false},
    {"pid", o2::pid, Kind::u16, WrittenAs::hex, false},
    {"bcdDevice", o2::bcd_device, Kind::u16, WrittenAs::hex, true},
    {"model_name", o2::model_name, Kind::text, WrittenAs::str, true},
    {"bar_code", o2::bar_code, Kind::text, WrittenAs::str, true},
    {"manufacturer", o2::manufacturer, Kind::text, WrittenAs::str, true},
    {"product_type", o2::product_type, Kind::text, WrittenAs::str, true},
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

// The record is touched only after the value was read successfully, so on false it still holds its
// earlier value.
bool read_key(kiv_model_cfg& rec, const platform::ProfileFile& file, const Key& k) {
    switch (k.kind) {
        case Kind::u8: {
            std::uint8_t v = 0;
            if (!prof_read_u8(file, kModelCfgSection, k.name, v)) return false;
            codec::put_u8(rec.bytes, k.offset, v);
            return true;
        }
        case Kind::u16: {
            std::uint16_t v = 0;
            if (!prof_read_u16(file, kModelCfgSection, k.name, v)) return false;
            codec::put_u16le(rec.bytes, k.offset, v);
            return true;
        }
        case Kind::text: {
            std::string text;
            if (!prof_read_str(file, kModelCfgSection, k.name, text, kRecordTextChars)) return false;
            RecordText field{};
            // prof_read_str kept at most 19 characters, which always fit.
            set_text_value(field, codec::utf8_to_utf16(text));
            // The field began zeroed and is stored whole, so a shorter text leaves no tail of a
            // longer one.
            put_text(rec.bytes, k.offset, field);
            return true;
        }
    }
    return false;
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
        out.push_back({std::string(kModelCfgSection), std::string(k.name), key_text(rec, k)});
}

bool write_model_cfg_def(platform::ProfileFile& file, const kiv_model_cfg& rec) {
    ProfileEntries entries;
    model_cfg_def_entries(rec, entries);
    return write_profile_entries(file, entries);
}

bool read_model_cfg_def(kiv_model_cfg& rec, const platform::ProfileFile& file) {
    for (const Key& k : kKeys) {
        // The order matters: keeps_empty_text is asked only after read_key failed, when the record
        // still holds its old text. An empty "bar_code" is passed over silently if the record's
        // bar code is empty too, but warned about if the record holds "A1", which then stays.
        if (!k.read || read_key(rec, file, k) || keeps_empty_text(rec, file, k)) continue;
        // The name is a string_view, so its length is passed along and no terminator is relied on.
        log_printf("[Warning] Missing %.*s.\n", static_cast<int>(k.name.size()), k.name.data());
    }
    return true;
}

}  // namespace kiv
