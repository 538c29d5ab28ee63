#include "config/cali_txt.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/bytes.hpp"
#include "codec/number_text.hpp"
#include "codec/text.hpp"
#include "codec/text_scanner.hpp"
#include "config/record_fields.hpp"
#include "config/sensor_dsp.hpp"
#include "log/log.hpp"
#include "platform/input_file.hpp"
#include "platform/output_file.hpp"

namespace kiv {

namespace {

using codec::get_u16le;
using codec::get_u32le;
using codec::get_u8;
using codec::put_u16le;
using codec::put_u32le;
using codec::put_u8;
using codec::ScanValue;
namespace L6 = cali_v6;

constexpr std::size_t kMaxTextBytes = std::size_t{16} << 20;  // a calibration file is a few kilobytes
// Written twice as the last line. The read stops before it, and cali_txt_fits asks for it only
// when something other than blanks follows the register entries.
constexpr std::uint32_t kClosingValue = 888;

// Also serves as the test for an unedited float in scan_text_form, so the number of decimals
// decides which edits are noticed when a file is read back.
std::string fixed(float v) { return codec::format_fixed(v, 6); }

// A camera block's value as the file gives it: values A and B signed, D one byte.
std::string camera_value_text(std::span<const std::uint8_t> rec, unsigned camera, std::size_t field) {
    // The camera number is not checked against the array; callers pass 0 or 1.
    const std::size_t at = L6::camera_block[camera] + field;
    if (field == L6::value_d) return std::to_string(get_u8(rec, at));
    // The same 16 bits print differently by field: 0xFFFF gives -1 for values A and B, but 65535
    // for the boundaries and value C.
    if (field == L6::value_a || field == L6::value_b) return std::to_string(codec::get_i16le(rec, at));
    return std::to_string(get_u16le(rec, at));
}

// A pair is two neighbouring 4-byte floats, which is why the tables are walked in steps of 8
// bytes. The index helps a person find a line; reading back goes by position alone.
void pair_line(std::string& out, long index, std::span<const std::uint8_t> rec, std::size_t at) {
    out += std::to_string(index) + ", " + fixed(get_f32le(rec, at)) + ", " + fixed(get_f32le(rec, at + 4)) +
           "\r\n";
}

}  // namespace

std::string cali_txt_text(const_cali_buffer work) {
    std::string out;
    out.reserve(16384);
    for (std::size_t i = 0; i < L6::points_ab; ++i)
        pair_line(out, static_cast<long>(i), work, L6::points_b + 8 * i);
    for (std::size_t i = 0; i < L6::points_ab; ++i)
        pair_line(out, static_cast<long>(i), work, L6::points_a + 8 * i);
    const auto cam = [&](unsigned c, std::size_t field) { return camera_value_text(work, c, field); };
    out += cam(0, L6::value_a) + " " + cam(0, L6::value_b) + " " + cam(1, L6::value_a) + " " +
           cam(1, L6::value_b) + "\r\n";
    // Grouped by field and then by camera, while the line before holds both values of camera 0 and
    // then both of camera 1.
    out += cam(0, L6::value_d) + " " + cam(1, L6::value_d) + " " + cam(0, L6::l_boundary) + " " +
           cam(1, L6::l_boundary) + " " + cam(0, L6::r_boundary) + " " + cam(1, L6::r_boundary) + "\r\n";
    out += cam(0, L6::value_c) + " " + cam(1, L6::value_c) + "\r\n";
    for (std::size_t n = 0; n < L6::points_c_count; ++n)
        pair_line(out, static_cast<long>(n), work, L6::points_c + 8 * n);
    // A row is three 4-byte floats, so row 2 starts 24 bytes into the matrix.
    for (std::size_t r = 0; r < 3; ++r) {
        const std::size_t at = L6::matrix + 12 * r;
        out += fixed(get_f32le(work, at)) + ", " + fixed(get_f32le(work, at + 4)) + ", " +
               fixed(get_f32le(work, at + 8)) + "\r\n";
    }
    // Masked first and capped second: a stored 0x00010005 gives 5, and 200 gives 128. The cap
    // keeps the loop below inside the register list.
    const std::uint32_t count =
        std::min<std::uint32_t>(get_u32le(work, L6::reg_count) & 0xFFFF, L6::reg_entries);
    out += std::to_string(count) + "\r\n";
    for (std::uint32_t m = 0; m < count; ++m) {
        out += cali_reg_entry_text(work, L6::reg_list + kSensorRegEntrySize * m) + "\r\n";
    }
    out += std::to_string(kClosingValue) + " " + std::to_string(kClosingValue) + "\r\n";
    return out;
}

// The flags byte is split into two decimal numbers: 0x21 is written as "1 2". The scan packs them
// together again.
std::string cali_reg_entry_text(std::span<const std::uint8_t> rec, std::size_t at) {
    const sensor_reg_entry e = sensor_reg_entry::read(rec, at);
    // The longest result, "15 15 0xff 0xff 0xff", takes 20 characters and the terminator, so
    // nothing is cut off.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%u %u 0x%02x 0x%02x 0x%02x", e.flags & 0x0Fu,
                  static_cast<unsigned>(e.flags >> 4), static_cast<unsigned>(e.reg),
                  static_cast<unsigned>(e.value), static_cast<unsigned>(e.mask));
    return buf;
}

// Each entry holds a name, the value's byte offset in the record, its size in bytes and its text,
// so a value can be traced to the bytes it came from.
std::vector<cali_field> cali_txt_fields(const_cali_buffer work) {
    std::vector<cali_field> fields;
    const auto add_float = [&](std::string name, std::size_t at) {
        fields.push_back({std::move(name), at, 4, fixed(get_f32le(work, at))});
    };
    // The y value lies 4 bytes after its x: table_c[2].y is found at points_c + 20.
    const auto add_pairs = [&](const char* table, std::size_t from, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::string name = std::string(table) + "[" + std::to_string(i) + "]";
            add_float(name + ".x", from + 8 * i);
            add_float(name + ".y", from + 8 * i + 4);
        }
    };
    add_pairs("table_b", L6::points_b, L6::points_ab);
    add_pairs("table_a", L6::points_a, L6::points_ab);
    struct CameraField {
        const char* name;
        std::size_t field;
        std::size_t size;
    };
    // In the order of the file's three camera lines.
    constexpr CameraField kCameraFields[] = {
        {"value_a", L6::value_a, 2},       {"value_b", L6::value_b, 2},       {"value_d", L6::value_d, 1},
        {"l_boundary", L6::l_boundary, 2}, {"r_boundary", L6::r_boundary, 2}, {"value_c", L6::value_c, 2}};
    for (std::size_t f = 0; f < std::size(kCameraFields); ++f) {
        for (unsigned c = 0; c < 2; ++c) {
            const CameraField& cf = kCameraFields[f];
            fields.push_back({"cam" + std::to_string(c) + "_" + cf.name, L6::camera_block[c] + cf.field,
                              cf.size, camera_value_text(work, c, cf.field)});
        }
    }
    add_pairs("table_c", L6::points_c, L6::points_c_count);
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            add_float("matrix[" + std::to_string(r) + "][" + std::to_string(c) + "]",
                      L6::matrix + 12 * r + 4 * c);
    // The whole 32-bit word as stored, neither masked nor capped as in cali_txt_text: a stored 200
    // shows as 200 here and as 128 in the file.
    fields.push_back({"register_count", L6::reg_count, 4, std::to_string(get_u32le(work, L6::reg_count))});
    for (std::size_t m = 0; m < L6::reg_entries; ++m) {
        const std::size_t at = L6::reg_list + kSensorRegEntrySize * m;
        fields.push_back(
            {"register[" + std::to_string(m) + "]", at, kSensorRegEntrySize, cali_reg_entry_text(work, at)});
    }
    return fields;
}

bool cali_txt_write(const std::filesystem::path& path, const_cali_buffer work, std::string* why) {
    std::string error;
    if (platform::write_output_file(path, cali_txt_text(work), &error)) return true;
    // Passed as an argument and not as the format, since a percent sign in the reason, from a path
    // for instance, would be taken for a conversion.
    log_printf("%s\r\n", error.c_str());
    if (why) *why = error;
    return false;
}

namespace {

// How far the text followed its form: the position where a pattern first
// stopped matching (npos when every one matched in full) and where the
// register entries ended.
struct FormScan {
    // Only the first failure is kept, because the patterns after it may be applied to the wrong
    // lines and fail merely as a consequence.
    std::size_t mismatch = std::string_view::npos;
    std::size_t end = 0;
    // The count after it was capped, so the number of entry patterns that were tried.
    std::uint32_t entries = 0;
};

std::size_t line_number(std::string_view text, std::size_t pos);

// A reading into the module's record: the file's name and where its refusals go.
struct Reading {
    const std::filesystem::path& path;
    FileValueReport& report;
};

// What each value of the text form takes: its field's width.
const ValueRule kFloat = float_rule();
const ValueRule kSigned16 = signed_rule(-32768, 32767, IntegerText::decimal);
const ValueRule kUnsigned16 = unsigned_rule(0xFFFF, IntegerText::decimal);
const ValueRule kUnsigned8 = unsigned_rule(0xFF, IntegerText::decimal);
const ValueRule kNibble = unsigned_rule(0x0F, IntegerText::decimal);  // enable and camera; kind
const ValueRule kHexByte = hex_digits_rule(2);
const ValueRule kRegisterCount = unsigned_rule(L6::reg_entries, IntegerText::decimal);

// The reading itself. `reading`: into the module's record (the warnings
// logged, every value checked against its field, the floats left as written
// kept); otherwise only looking at the form.
FormScan scan_text_form(cali_buffer work, std::string_view text, const Reading* reading) {
    FormScan result;
    // The module's record as held, for the floats the file leaves as written.
    const std::vector<std::uint8_t> held(work.begin(), work.begin() + L6::size);
    std::fill(work.begin() + 4, work.begin() + L6::size, std::uint8_t{0});
    codec::TextScanner scanner(text);
    std::array<ScanValue, 6> v{};
    const auto note = [&](const codec::ScanResult& r) {
        if (!r.complete && result.mismatch == std::string_view::npos) result.mismatch = scanner.position();
    };
    // A value its field would hold as another is refused, named as a comparison names it.
    const auto check = [&](std::size_t index, const ValueRule& rule, const std::string& name) {
        if (!reading || v[index].length == 0) return;  // not matched: the form check refuses the file
        const std::string_view written = text.substr(v[index].at, v[index].length);
        if (!check_value(rule, written).held)
            reading->report.refuse_at(reading->path, line_number(text, v[index].at), name, written, rule);
    };
    // Each pattern starts from zeros: what it does not match stays 0.
    const auto scan = [&](const char* pattern) {
        v = {};
        note(scanner.scan(pattern, v));
    };
    const auto scan_floats = [&](const char* pattern) {
        v = {};
        note(scanner.scan_either_separator(pattern, v));
    };
    // Six decimals cannot carry every float: where the file gives a value as the
    // writer writes the module's one, the module's exact value stays, so that a
    // file written by Get and not edited changes nothing.
    const auto put_float = [&](std::size_t at, float value) {
        const float held_value = get_f32le(held, at);
        const bool same_bits = std::memcmp(&value, &held_value, sizeof value) == 0;
        if (reading && !same_bits && fixed(value) == fixed(held_value))
            std::copy_n(held.begin() + static_cast<std::ptrdiff_t>(at), 4,
                        work.begin() + static_cast<std::ptrdiff_t>(at));
        else
            put_f32le(work, at, value);
    };
    const auto pair = [&](const char* pattern, std::size_t at, const std::string& name) {
        scan_floats(pattern);  // the leading index is read and dropped
        check(1, kFloat, name + ".x");
        check(2, kFloat, name + ".y");
        put_float(at, v[1].real);
        put_float(at + 4, v[2].real);
    };
    const auto indexed = [](const char* table, std::size_t i) {
        return std::string(table) + "[" + std::to_string(i) + "]";
    };
    for (std::size_t i = 0; i < L6::points_ab; ++i)
        pair("%d, %f, %f\r\n", L6::points_b + 8 * i, indexed("table_b", i));
    for (std::size_t i = 0; i < L6::points_ab; ++i)
        pair("%d, %f, %f\r\n", L6::points_a + 8 * i, indexed("table_a", i));

    const auto put16 = [&](unsigned camera, std::size_t field, std::uint32_t value) {
        put_u16le(work, L6::camera_block[camera] + field, static_cast<std::uint16_t>(value));
    };
    scan("%d %d %d %d\r\n");
    check(0, kSigned16, "cam0_value_a");
    check(1, kSigned16, "cam0_value_b");
    check(2, kSigned16, "cam1_value_a");
    check(3, kSigned16, "cam1_value_b");
    put16(0, L6::value_a, v[0].integer);
    put16(0, L6::value_b, v[1].integer);
    put16(1, L6::value_a, v[2].integer);
    put16(1, L6::value_b, v[3].integer);

    scan("%d %d %d %d %d %d\r\n");
    check(0, kUnsigned8, "cam0_value_d");
    check(1, kUnsigned8, "cam1_value_d");
    check(2, kUnsigned16, "cam0_l_boundary");
    check(3, kUnsigned16, "cam1_l_boundary");
    check(4, kUnsigned16, "cam0_r_boundary");
    check(5, kUnsigned16, "cam1_r_boundary");
    // Compared as the unsigned 32-bit numbers read.
    if (reading) {
        if (v[2].integer < kCaliMinLBoundary) log_printf("Please confirm \"Left cam L-boundary\" value.\r\n");
        if (v[3].integer < kCaliMinLBoundary)
            log_printf("Please confirm \"Right cam L-boundary\" value.\r\n");
        if (v[4].integer > kCaliMaxRBoundary) log_printf("Please confirm \"Left cam R-boundary\" value.\r\n");
        if (v[5].integer > kCaliMaxRBoundary)
            log_printf("Please confirm \"Right cam R-boundary\" value.\r\n");
    }
    put_u8(work, L6::camera_block[0] + L6::value_d, static_cast<std::uint8_t>(v[0].integer));
    put_u8(work, L6::camera_block[1] + L6::value_d, static_cast<std::uint8_t>(v[1].integer));
    put16(0, L6::l_boundary, v[2].integer);
    put16(1, L6::l_boundary, v[3].integer);
    put16(0, L6::r_boundary, v[4].integer);
    put16(1, L6::r_boundary, v[5].integer);

    scan("%d %d\r\n");
    check(0, kUnsigned16, "cam0_value_c");
    check(1, kUnsigned16, "cam1_value_c");
    put16(0, L6::value_c, v[0].integer);
    put16(1, L6::value_c, v[1].integer);

    for (std::size_t n = 0; n < L6::points_c_count; ++n)
        pair("%d, %f, %f\n", L6::points_c + 8 * n, indexed("table_c", n));
    for (std::size_t r = 0; r < 3; ++r) {
        scan_floats("%f, %f, %f\r\n");
        for (std::size_t c = 0; c < 3; ++c) {
            check(c, kFloat, indexed("matrix", r) + "[" + std::to_string(c) + "]");
            put_float(L6::matrix + 12 * r + 4 * c, v[c].real);
        }
    }

    scan("%u\r\n");
    // The list holds 128 entries; a larger count would send the module past it (refused when reading).
    check(0, kRegisterCount, "register_count");
    const std::uint32_t count = std::min<std::uint32_t>(v[0].integer, L6::reg_entries);
    put_u32le(work, L6::reg_count, count);
    std::fill_n(work.begin() + L6::reg_list, L6::reg_entries * kSensorRegEntrySize, std::uint8_t{0});
    for (std::uint32_t m = 0; m < count; ++m) {
        scan("%u %u 0x%02x 0x%02x 0x%02x\r\n");
        const std::string name = indexed("register", m);
        check(0, kNibble, name + " enable and camera");
        check(1, kNibble, name + " kind");
        check(2, kHexByte, name + " register");
        check(3, kHexByte, name + " value");
        check(4, kHexByte, name + " mask");
        sensor_reg_entry e;
        e.flags = static_cast<std::uint8_t>((v[0].integer & 0x0F) | (v[1].integer & 0x0F) << 4);
        e.reg = static_cast<std::uint8_t>(v[2].integer);
        e.value = static_cast<std::uint8_t>(v[3].integer);
        e.mask = static_cast<std::uint8_t>(v[4].integer);
        e.write(work, L6::reg_list + kSensorRegEntrySize * m);
    }
    // The closing line 888 888 is not read.
    result.end = scanner.position();
    result.entries = count;
    return result;
}

constexpr std::string_view kBlanks = " \t\r\n\v\f";

// Counts the line feeds before pos, so the first line is 1 and a lone carriage return starts no
// new line. pos may be at most the text's size.
std::size_t line_number(std::string_view text, std::size_t pos) {
    return static_cast<std::size_t>(
               std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(pos), '\n')) +
           1;
}

// "line 12 (\"5, 1.5\")": the line holding `pos`, for messages.
std::string line_at(std::string_view text, std::size_t pos) {
    // Searching from pos - 1 makes a position on a line feed belong to the line it ends. Position
    // 0 is handled apart because the subtraction would wrap around.
    const std::size_t before = pos == 0 ? std::string_view::npos : text.rfind('\n', pos - 1);
    const std::size_t from = before == std::string_view::npos ? 0 : before + 1;
    // The last line may have no line feed; the minimum turns npos into the end of the text.
    const std::size_t to = std::min(text.find('\n', pos), text.size());
    std::string line(text.substr(from, to - from));
    while (!line.empty() && kBlanks.find(line.back()) != std::string_view::npos) line.pop_back();
    if (line.size() > 40) line = line.substr(0, 40) + "...";
    return "line " + std::to_string(line_number(text, pos)) + " (\"" + line + "\")";
}

// Why the text stopped fitting at `pos`.
std::string mismatch_text(std::string_view text, std::size_t pos) {
    if (text.find_first_not_of(kBlanks, pos) == std::string_view::npos)
        return "it ends at line " + std::to_string(line_number(text, text.size())) +
               " before all the values of the text form";
    return line_at(text, pos) + " does not fit the text form";
}

}  // namespace

bool cali_txt_read_text(cali_buffer work, std::string_view bytes, const std::filesystem::path& path,
                        FileValueReport* report) {
    FileValueReport local;
    const Reading reading{path, report ? *report : local};
    const std::vector<std::uint8_t> held(work.begin(), work.end());
    const std::size_t refused_before = reading.report.refusals().size();
    scan_text_form(work, codec::decode_text_file(bytes), &reading);
    if (reading.report.refusals().size() == refused_before) return true;
    // A refused value leaves the whole record as it was.
    std::copy(held.begin(), held.end(), work.begin());
    return false;
}

bool cali_txt_fits(std::string_view bytes, std::string* why) {
    const std::string text = codec::decode_text_file(bytes);
    auto scratch = std::make_unique<kiv_cali_info>();
    const FormScan scan = scan_text_form(*scratch, text, nullptr);
    if (scan.mismatch != std::string_view::npos) {
        if (why) *why = mismatch_text(text, scan.mismatch);
        return false;
    }
    // After the entries: nothing, or the closing line and nothing more.
    const std::size_t rest_at = text.find_first_not_of(kBlanks, scan.end);
    if (rest_at == std::string::npos) return true;
    codec::TextScanner rest(std::string_view(text).substr(rest_at));
    std::array<ScanValue, 2> closing{};
    const codec::ScanResult r = rest.scan("%u %u ", closing);
    if (r.complete && closing[0].integer == kClosingValue && closing[1].integer == kClosingValue) {
        if (rest.at_end()) return true;
        if (why) *why = line_at(text, rest_at + rest.position()) + " follows the closing line";
        return false;
    }
    if (why)
        *why = line_at(text, rest_at) + " should be the closing line " + std::to_string(kClosingValue) + " " +
               std::to_string(kClosingValue) + " after the " + std::to_string(scan.entries) +
               " register entries of the count";
    return false;
}

bool cali_txt_read(cali_buffer work, const std::filesystem::path& path,
                   const cali_file_error_handler& on_file_error) {
    std::string bytes;
    std::string why;
    // Only a regular file is read: a FIFO or a device is refused without waiting on it.
    if (!platform::read_input_file(path, kMaxTextBytes, bytes, &why)) {
        if (on_file_error) on_file_error(kCaliFileErrorText, kCaliFileErrorCaption);
        return false;
    }
    return cali_txt_read_text(work, bytes, path);
}

}  // namespace kiv
