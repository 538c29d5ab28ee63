/*
 * Reads the module's version-string record, brings it to one wide-character layout and compares a
 * version in it with a reference. get_ver_str reads the record twice: first for its record
 * version, then in the matching layout, with 8-bit records converted by ver_str_to_wide.
 * kiv_fw_ver_cmp builds on that, parsing both texts into packed 64-bit numbers. The length-driven
 * reader takes its byte count from the first word of the caller's buffer, so that word must be set
 * before every call.
 */
#include "kivlib/version_str.hpp"

#include <algorithm>
#include <cstring>

#include "codec/bytes.hpp"
#include "codec/text.hpp"
#include "log/log.hpp"

namespace kiv {

using codec::get_u16le;
using codec::put_u16le;

namespace {

int clamp_which(int which) {
    // Any value other than boot or update falls back to normal, so the offsets below stay on one
    // of the three strings.
    return which == ver_which::boot || which == ver_which::update ? which : ver_which::normal;
}

// One field "%u" of a formatted scan: blanks skipped, an optional sign, at
// least one digit; the value wraps to 32 bits like an unsigned conversion.
bool scan_unsigned(std::string_view text, std::size_t& pos, std::uint32_t& value) {
    auto is_blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    std::size_t first = pos;
    std::uint32_t v = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
        v = v * 10u + static_cast<std::uint32_t>(text[pos++] - '0');
    // Without a digit the scan fails and value is left alone, though pos may already have moved
    // past blanks and a sign.
    if (pos == first) return false;
    // A minus sign wraps instead of failing: "-1" gives 4294967295.
    value = negative ? 0u - v : v;
    return true;
}

}  // namespace

// The strings follow a 4-byte head, 120 bytes apart here and 60 in the 8-bit layout: index 1
// starts at 124 or at 64.
std::size_t ver_str_wide_offset(int which) { return 4 + static_cast<std::size_t>(clamp_which(which)) * 120; }

std::size_t ver_str_8bit_offset(int which) { return 4 + static_cast<std::size_t>(clamp_which(which)) * 60; }

std::uint16_t kiv_ver_str::length() const { return get_u16le(bytes, 0); }

std::uint16_t kiv_ver_str::record_version() const { return get_u16le(bytes, 2); }

std::u16string kiv_ver_str::wide_text(int which) const {
    std::size_t off = ver_str_wide_offset(which);
    std::u16string out;
    // The field's size bounds the scan, so a string that fills it needs no terminator.
    for (std::size_t i = 0; i < kVerStrChars; ++i) {
        char16_t c = get_u16le(bytes, off + 2 * i);
        if (c == 0) break;
        out += c;
    }
    return out;
}

std::string kiv_ver_str::text(int which) const { return codec::utf16_to_utf8(wide_text(which)); }

void kiv_ver_str::set_wide_text(int which, std::u16string_view text) {
    std::size_t off = ver_str_wide_offset(which);
    // Writes the whole field: longer text is cut, shorter text is padded with zeros so nothing of
    // the old string remains. Text that fills the field leaves no terminator.
    for (std::size_t i = 0; i < kVerStrChars; ++i)
        put_u16le(bytes, off + 2 * i, i < text.size() ? text[i] : char16_t{0});
}

std::string kiv_ver_str_8bit::text(int which) const {
    std::size_t off = ver_str_8bit_offset(which);
    const char* field = reinterpret_cast<const char*>(bytes.data() + off);
    std::string_view raw(field, kVerStrChars);
    // find gives npos when there is no NUL; the minimum then keeps the full field.
    raw = raw.substr(0, std::min(raw.find('\0'), raw.size()));
    return codec::utf16_to_utf8(codec::cp1252_to_utf16(raw));
}

/* Report 8, 1024 bytes, read only:
 *   0       report identifier 8
 *   1..3    not used
 *   4..     the version-string region (the record above) */
bool kiv_get_version_str(kiv_handle handle, kiv_ver_str* rec) {
    std::array<std::uint8_t, kReportVerStrLen> report{};
    report[0] = kReportVerStr;
    // A null rec is rejected before the module is asked, and a failed read leaves the record
    // unchanged.
    if (!rec || !_get_feature(handle, report.data(), report.size())) {
        log_printf(" @ %s()\r\n", "kiv_get_version_str");
        return false;
    }
    std::memcpy(rec->bytes.data(), report.data() + 4, kVerStrWideSize);
    return true;
}

bool kiv_get_version_str_len(kiv_handle handle, std::span<std::uint8_t> buffer) {
    if (buffer.size() < 2) return false;
    // The buffer's first word is the request, and the copy replaces it with the record's own word
    // once 2 or more bytes are wanted. A request above the region limit or the buffer's size fails
    // without a transfer.
    std::size_t wanted = get_u16le(buffer, 0);
    if (wanted > kVerStrRegionMax || wanted > buffer.size()) return false;
    std::array<std::uint8_t, kReportVerStrLen> report{};
    report[0] = kReportVerStr;
    // The transport has logged the reason; nothing to add here.
    if (!_get_feature(handle, report.data(), report.size())) return false;
    std::memcpy(buffer.data(), report.data() + 4, wanted);
    return true;
}

// The handle is not consulted: each module gets the same length-driven reader.
ver_str_reader select_get_ver_str(kiv_handle) { return &kiv_get_version_str_len; }

std::uint16_t get_fw_ver_str_ver(kiv_handle handle) {
    ver_str_reader reader = select_get_ver_str(handle);
    kiv_ver_str rec;
    // The layout is not known yet, so the wide size is requested; the version word sits at byte 2
    // in both layouts.
    put_u16le(rec.bytes, 0, kVerStrWideSize);
    if (!reader || !reader(handle, rec.bytes)) {
        log_printf(" @ %s()\r\n", "_get_fw_ver_str_ver");
        // Zero stands for a failed read here.
        return 0;
    }
    return rec.record_version();
}

void ver_str_to_wide(kiv_ver_str* out, const kiv_ver_str_8bit& rec) {
    out->bytes.fill(0);
    // The length is set anew because the wide record is larger, but the record version is copied,
    // so record_version() on the result still gives the 8-bit record's number.
    put_u16le(out->bytes, 0, kVerStrWideSize);
    put_u16le(out->bytes, 2, get_u16le(rec.bytes, 2));
    // Every byte of the field is converted, NULs included, so each string keeps
    // its terminator and whatever followed it.
    for (int which : {ver_which::boot, ver_which::normal, ver_which::update}) {
        std::size_t in = ver_str_8bit_offset(which);
        std::size_t out_off = ver_str_wide_offset(which);
        for (std::size_t i = 0; i < kVerStrChars; ++i)
            put_u16le(out->bytes, out_off + 2 * i, codec::cp1252_to_utf16(rec.bytes[in + i]));
    }
}

bool get_ver_str(kiv_handle handle, kiv_ver_str* out) {
    ver_str_reader reader = select_get_ver_str(handle);
    if (!reader || !out) {
        log_printf(" @ %s()\r\n", "get_ver_str");
        return false;
    }
    switch (get_fw_ver_str_ver(handle)) {
        case kVerStrRecord8Bit: {
            kiv_ver_str_8bit rec;
            put_u16le(rec.bytes, 0, kVerStr8BitSize);
            if (!reader(handle, rec.bytes)) {
                log_printf(" @ %s()\r\n", "get_ver_str");
                return false;
            }
            ver_str_to_wide(out, rec);
            return true;
        }
        case kVerStrRecordWide:
            // The request goes straight into the caller's record, so a failed read leaves its
            // length word changed.
            put_u16le(out->bytes, 0, kVerStrWideSize);
            if (!reader(handle, out->bytes)) {
                log_printf(" @ %s()\r\n", "get_ver_str");
                return false;
            }
            return true;
        default:
            return false;
    }
}

bool parse_fw_ver(std::uint64_t* out, std::string_view text) {
    std::uint32_t field[4] = {};
    std::size_t pos = 0;
    bool ok = true;
    for (int i = 0; i < 4 && ok; ++i) {
        // Every field but the first needs a dot before it, so "2.2.1103" fails at the fourth. Text
        // after the fourth number is ignored: "2.2.1103.1 x" parses like "2.2.1103.1".
        if (i > 0) ok = pos < text.size() && text[pos++] == '.';
        ok = ok && scan_unsigned(text, pos, field[i]);
    }
    if (!ok) {
        // The precision bounds the print because a string_view need not end in a NUL.
        log_printf("Fail to parse the version string [%.*s].\n", static_cast<int>(text.size()), text.data());
        return false;
    }
    // A null out turns the call into a pure syntax check.
    if (out) *out = pack_fw_ver(field[0], field[1], field[2], field[3]);
    return true;
}

bool kiv_fw_ver_cmp(int* out, kiv_handle handle, int which, std::string_view ref) {
    std::uint64_t ref_ver = 0;
    // The reference is parsed first, so a malformed one fails without any traffic to the module.
    if (!parse_fw_ver(&ref_ver, ref)) {
        log_printf(" @ %s()\r\n", "kiv_fw_ver_cmp");
        return false;
    }
    kiv_ver_str rec;
    if (!get_ver_str(handle, &rec)) {
        log_printf("Fail to get the version string.\n");
        log_printf(" @ %s()\r\n", "kiv_fw_ver_cmp");
        return false;
    }
    std::uint64_t module_ver = 0;
    if (!parse_fw_ver(&module_ver, rec.text(which))) {
        log_printf(" @ %s()\r\n", "kiv_fw_ver_cmp");
        return false;
    }
    // The sign describes the module: 1 when its packed version is the larger, -1 when the
    // reference is. On failure *out is not written.
    if (out) *out = module_ver == ref_ver ? 0 : module_ver > ref_ver ? 1 : -1;
    return true;
}

}  // namespace kiv
