/*
 * Ties names to the numbered float values of a parameter block inside a model record.
 * load_algo_param_def reads the definition file, parse_algo_param_def fills a table from its
 * lines, and only a usable table replaces the process-wide one that algo_param_tbl holds.
 * algo_param_fetch joins the two sides: the table turns a name into an index, and the index picks
 * the value in the block. The algo_block functions work on the block's bytes alone and need no
 * table.
 */
#include "config/algo_param.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "codec/bytes.hpp"
#include "codec/text.hpp"
#include "config/record_fields.hpp"
#include "log/log.hpp"
#include "platform/data_file.hpp"
#include "platform/input_file.hpp"
#include "platform/path_text.hpp"

namespace kiv {

namespace {

constexpr char16_t kByteOrderMark = 0xFEFF;
// A definition file is a few kilobytes; anything near this is not one.
constexpr std::uint64_t kMaxDefFileBytes = std::uint64_t{64} << 20;

// Both define and find cut names with this, so a name longer than kAlgoParamNameChars still finds
// its entry; names that differ only after the cut count as equal.
std::u16string_view first_name_chars(std::u16string_view name) {
    return name.substr(0, std::min(name.size(), kAlgoParamNameChars));
}

// The white space a formatted scan skips and at which "%s" ends.
bool is_scan_space(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

/* A definition line matches "param_%04u=%s" as a formatted scan reads it:
 * the text "param_"; white space skipped; an index of at most four
 * characters (an optional sign, then digits; a minus wraps the value round,
 * as an unsigned conversion does); "="; white space skipped; a name up to the
 * next white space. Returns false unless both fields convert. */
bool match_definition(std::u16string_view line, std::uint32_t* index, std::u16string_view* name) {
    constexpr std::u16string_view kPrefix = u"param_";
    if (!line.starts_with(kPrefix)) return false;
    std::size_t pos = kPrefix.size();
    while (pos < line.size() && is_scan_space(line[pos])) ++pos;

    // The sign uses up one of the four characters. "param_0012=Gain" gives 12 and "Gain";
    // "param_00123=Gain" fails, as the character after 0012 is 3 and not =.
    const std::size_t field_end = std::min(line.size(), pos + 4);
    bool negative = false;
    if (pos < field_end && (line[pos] == u'+' || line[pos] == u'-')) negative = line[pos++] == u'-';
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (; pos < field_end && is_digit(line[pos]); ++pos, ++digits) value = value * 10 + (line[pos] - u'0');
    if (digits == 0) return false;
    // Unsigned negation wraps: -1 becomes 4294967295. The result is not limited here; the caller
    // compares it with kAlgoParamCount.
    if (negative) value = 0u - value;

    if (pos >= line.size() || line[pos] != u'=') return false;
    ++pos;
    while (pos < line.size() && is_scan_space(line[pos])) ++pos;
    // The name ends at white space, so the carriage return of a CRLF line end stays out of it, as
    // does anything written after a blank.
    const std::size_t name_begin = pos;
    while (pos < line.size() && !is_scan_space(line[pos])) ++pos;
    if (pos == name_begin) return false;

    *index = value;
    *name = line.substr(name_begin, pos - name_begin);
    return true;
}

// The file's text as UTF-16 units: UTF-16LE after FF FE, UTF-8 after EF BB BF;
// without a mark, UTF-16LE when a zero byte shows it, else UTF-8 (bytes that
// are not UTF-8 read as Windows-1252). An odd last byte of UTF-16 is no unit.
std::u16string definition_text(std::string_view bytes) {
    // ASCII characters have a zero high byte in UTF-16LE (p is 70 00), while UTF-8 uses a zero
    // byte only for the zero character itself.
    if (bytes.starts_with("\xFF\xFE") ||
        (!bytes.starts_with("\xEF\xBB\xBF") && bytes.find('\0') != bytes.npos)) {
        if (bytes.starts_with("\xFF\xFE")) bytes.remove_prefix(2);
        std::u16string text;
        text.reserve(bytes.size() / 2);
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        return text;
    }
    return codec::utf8_to_utf16(codec::decode_text_file(bytes));
}

// The first parameter that has the same name as an earlier one: the two indexes.
bool name_given_twice(const AlgoParamTable& table, std::size_t* first, std::size_t* second) {
    std::map<std::u16string_view, std::size_t> seen;
    for (std::size_t i = 0; const AlgoParamEntry* e = table.entry(i); ++i) {
        // Undefined entries share one default name and would be reported as duplicates.
        if (!e->defined) continue;
        // emplace leaves an existing key alone, so at still holds the earlier index: the names A,
        // B, A give 0 and 2.
        const auto [at, inserted] = seen.emplace(e->name, i);
        if (inserted) continue;
        *first = at->second;
        *second = i;
        return true;
    }
    return false;
}

bool& placeholders_allowed() {
    // One flag behind a reference, shared by the setter and the getters below; it starts as false.
    static bool allowed = false;
    return allowed;
}

}  // namespace

algo_param_block algo_param_block_of(kiv_model_cfg& rec) {
    // A view, not a copy: writes through it change rec, and it is valid only as long as rec is.
    return std::span(rec.bytes).subspan<layout2_off::algo_block, kAlgoParamBlockBytes>();
}

const_algo_param_block algo_param_block_of(const kiv_model_cfg& rec) {
    return std::span(rec.bytes).subspan<layout2_off::algo_block, kAlgoParamBlockBytes>();
}

std::uint16_t algo_block_length(const_algo_param_block block) {
    return codec::get_u16le(block, algo_block_off::length);
}

std::uint16_t algo_block_version(const_algo_param_block block) {
    // The major number fills the high byte, so versions compare as plain numbers: 2 and 3 give
    // 0x0203, above 1 and 255 (0x01FF).
    return static_cast<std::uint16_t>(codec::get_u8(block, algo_block_off::major_version) * 256u +
                                      codec::get_u8(block, algo_block_off::minor_version));
}

float algo_block_value(const_algo_param_block block, std::size_t index) {
    // Values lie four bytes apart, so index 3 is at values + 12. An index past the end reads as 0,
    // and algo_block_set_value ignores one.
    return index < kAlgoParamCount ? get_f32le(block, algo_block_off::values + 4 * index) : 0.0f;
}

void algo_block_set_value(algo_param_block block, std::size_t index, float value) {
    if (index < kAlgoParamCount) put_f32le(block, algo_block_off::values + 4 * index, value);
}

const AlgoParamEntry* AlgoParamTable::entry(std::size_t index) const {
    return index < entries_.size() ? &entries_[index] : nullptr;
}

int AlgoParamTable::find(std::u16string_view name) const {
    const std::u16string_view wanted = first_name_chars(name);
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].defined && entries_[i].name == wanted) return static_cast<int>(i);
    return -1;
}

int AlgoParamTable::find(std::string_view utf8_name) const { return find(codec::utf8_to_utf16(utf8_name)); }

void AlgoParamTable::clear() {
    entries_.fill(AlgoParamEntry{});
    placeholder_ = false;
}

// A second definition of an index replaces the first name. key is made from the shortened name, so
// both fields stand for the same text.
void AlgoParamTable::define(std::size_t index, std::u16string_view name) {
    if (index >= entries_.size()) return;
    AlgoParamEntry& e = entries_[index];
    e.defined = true;
    e.name = first_name_chars(name);
    e.key = codec::utf16_to_utf8(e.name);
}

void AlgoParamTable::mark_defined_used() {
    for (auto& e : entries_)
        if (e.defined) e.used = true;
}

AlgoParamTable& algo_param_tbl() {
    static AlgoParamTable table;
    return table;
}

AlgoParamDefCheck parse_algo_param_def(std::string_view bytes, AlgoParamTable& table) {
    // The table is emptied first and stays filled even when the check fails, so a caller that must
    // keep its old table passes a spare one, as load_algo_param_def does.
    table.clear();
    AlgoParamDefCheck check;
    const std::u16string text = definition_text(bytes);
    const std::u16string placeholder = codec::utf8_to_utf16(kAlgoParamDefPlaceholderLine);
    std::size_t defined = 0;
    for (std::size_t begin = 0; begin <= text.size();) {
        std::size_t end = text.find(u'\n', begin);
        if (end == std::u16string::npos) end = text.size();
        std::u16string_view line = std::u16string_view(text).substr(begin, end - begin);
        const bool last = end == text.size();
        begin = end + 1;
        // A final line end leaves an empty last piece, which is no line. Without one, the last
        // piece is read like the others.
        if (last && line.empty()) break;
        // Characters beyond the limit are dropped, not read as a further line.
        line = line.substr(0, std::min(line.size(), kAlgoParamDefLineChars));
        if (line.starts_with(kByteOrderMark) && line.data() == text.data()) line.remove_prefix(1);
        // A formatted scan sees the line only up to a zero character.
        line = line.substr(0, line.find(u'\0'));
        if (line.starts_with(placeholder)) check.placeholder = true;
        std::uint32_t index = 0;
        std::u16string_view name;
        // Lines that do not match, or whose index is out of range, are passed over without a
        // message. defined counts lines, not parameters, and serves only the test for zero below.
        if (match_definition(line, &index, &name) && index < kAlgoParamCount) {
            table.define(index, name);
            ++defined;
        }
    }
    table.set_placeholder(check.placeholder);
    std::size_t first = 0, second = 0;
    if (defined == 0) {
        check.why = "it defines no parameter (no line param_NNNN=name)";
    } else if (name_given_twice(table, &first, &second)) {
        check.why = "the name " + table.entry(first)->key + " is given to parameters " +
                    std::to_string(first) + " and " + std::to_string(second) +
                    "; every parameter needs a name of its own";
    } else {
        check.usable = true;
    }
    return check;
}

void allow_placeholder_algo_param_def(bool allowed) { placeholders_allowed() = allowed; }

bool placeholder_algo_param_def_allowed() { return placeholders_allowed(); }

// True while the table in force carries the placeholder mark and allow_placeholder_algo_param_def
// has not permitted that.
bool algo_param_names_are_guesses() { return algo_param_tbl().placeholder() && !placeholders_allowed(); }

std::filesystem::path algo_param_def_path() { return platform::find_data_file(kAlgoParamDefFileName); }

bool load_algo_param_def(std::string* why) {
    const std::filesystem::path path = algo_param_def_path();
    if (path.empty()) {
        log_printf("Fail to GetModuleFileName.\n");
        if (why) *why = "The program's folder, where the definition file belongs, is not known.";
        return false;
    }
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    if (ec) full = path;
    // Only a regular file: a FIFO or a device there would block the read or never end.
    std::string bytes;
    if (!platform::read_input_file(full, kMaxDefFileBytes, bytes, nullptr)) {
        log_printf("\r\nFail to open the file [%s]\r\n", platform::path_text(full).c_str());
        const std::string missing = platform::data_file_missing(kAlgoParamDefFileName);
        if (!missing.empty()) log_printf("%s.\r\n", missing.c_str());
        // why may be null; the log lines are written either way.
        if (why)
            *why = missing.empty() ? "Cannot read the definition file " + platform::path_text(full) + "."
                                   : missing + ".";
        return false;
    }
    // Parsed into a spare table, so that a file that cannot be used leaves the table in force as
    // it was.
    auto loaded = std::make_unique<AlgoParamTable>();
    const AlgoParamDefCheck check = parse_algo_param_def(bytes, *loaded);
    if (!check.usable) {
        log_printf("\r\nThe definition file [%s] cannot be used: %s.\r\n", platform::path_text(full).c_str(),
                   check.why.c_str());
        if (why)
            *why = "The definition file " + platform::path_text(full) + " cannot be used: " + check.why + ".";
        return false;
    }
    algo_param_tbl() = std::move(*loaded);
    return true;
}

const AlgoParamEntry* algo_param_entry(std::size_t index) { return algo_param_tbl().entry(index); }

int algo_param_find(std::string_view name) { return algo_param_tbl().find(name); }

// An unknown name gives 0, the same as a stored 0; a caller that must tell them apart can ask
// algo_param_find, which returns -1.
float algo_param_fetch(const_algo_param_block block, std::string_view name) {
    const int index = algo_param_find(name);
    return index < 0 ? 0.0f : algo_block_value(block, static_cast<std::size_t>(index));
}

}  // namespace kiv
