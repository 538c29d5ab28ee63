/*
 * Matches scanf-like patterns against a text and takes numbers out of it. scan walks the pattern
 * with a local position: white space and literals are matched in place, while a conversion hands a
 * piece of the text, cut to its width, to a number parser that tells how many characters it used.
 * None used means no match. Each way out goes through stop, which stores the position, so
 * successive calls carry on through the text.
 */
#include "codec/text_scanner.hpp"

#include <algorithm>
#include <vector>

#include "codec/ascii.hpp"
#include "codec/number_text.hpp"

namespace kiv::codec {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::size_t skip_spaces(std::string_view text, std::size_t pos) {
    while (pos < text.size() && is_ascii_space(text[pos])) ++pos;
    return pos;
}

// Hexadecimal digits as strtoul with base 16 takes them: an optional sign, an
// optional "0x" when a digit follows it. Characters taken; 0 when no digit.
std::size_t parse_hex(std::string_view field, std::uint32_t& bits) {
    std::size_t i = 0;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
    // Without a digit after it the "0x" is not a prefix: "0xg" gives 0 with one character taken,
    // and so does "0x1F" under a width of 2, which cuts the field to "0x".
    if (i + 2 < field.size() && field[i] == '0' && lower(field[i + 1]) == 'x' && hex_value(field[i + 2]) >= 0)
        i += 2;
    const std::size_t first = i;
    std::uint64_t value = 0;
    while (i < field.size() && hex_value(field[i]) >= 0) {
        // Clamping at each digit keeps the 64-bit product from overflowing however long the text
        // is: 1FFFFFFFF passes the limit at its ninth digit and is held at 0xFFFFFFFF.
        value = std::min<std::uint64_t>(value * 16 + static_cast<unsigned>(hex_value(field[i])), 0xFFFFFFFFu);
        ++i;
    }
    if (i == first) return 0;
    bits = static_cast<std::uint32_t>(value);
    if (negative) bits = 0u - bits;
    return i;
}

std::size_t parse_real(std::string_view field, bool decimal_comma, float& value) {
    // inf, infinity and nan included, as scanf takes them.
    const ParsedFloat p = parse_float_prefix(field, decimal_comma);
    if (p.length > 0) value = to_float(p.value);
    return p.length;
}

}  // namespace

ScanResult TextScanner::scan(std::string_view pattern, std::span<ScanValue> values, bool decimal_comma) {
    ScanResult result;
    std::size_t pos = pos_;
    std::size_t p = 0;
    const auto stop = [&](bool complete) {
        pos_ = pos;
        result.complete = complete;
        return result;
    };
    while (p < pattern.size()) {
        const char c = pattern[p];
        if (is_ascii_space(c)) {
            while (p < pattern.size() && is_ascii_space(pattern[p])) ++p;
            pos = skip_spaces(text_, pos);
            continue;
        }
        if (c != '%' || (p + 1 < pattern.size() && pattern[p + 1] == '%')) {
            if (pos >= text_.size() || text_[pos] != c) return stop(false);
            ++pos;
            p += c == '%' ? 2 : 1;
            continue;
        }
        ++p;
        std::size_t width = 0;
        while (p < pattern.size() && is_ascii_digit(pattern[p])) {
            width = std::min<std::size_t>(width * 10 + static_cast<std::size_t>(pattern[p] - '0'), 1u << 20);
            ++p;
        }
        if (p >= pattern.size()) return stop(false);  // a pattern cut off after '%'
        const char letter = pattern[p++];
        // Blanks are skipped before the field is cut, so the width and the recorded place cover
        // the number alone. They stay skipped even when the conversion then fails.
        pos = skip_spaces(text_, pos);
        std::string_view field = text_.substr(pos);
        if (width > 0) field = field.substr(0, width);
        ScanValue value;
        std::size_t used = 0;
        switch (letter) {
            case 'd':
            case 'u': {
                const ParsedInteger n = parse_unsigned_prefix(field);
                used = n.length;
                value.integer = n.bits;
                break;
            }
            case 'x':
                used = parse_hex(field, value.integer);
                break;
            case 'f':
            case 'e':
                used = parse_real(field, decimal_comma, value.real);
                break;
            default:
                return stop(false);  // a conversion this scanner does not know
        }
        if (used == 0) return stop(false);
        value.at = pos;
        value.length = used;
        pos += used;
        // The count goes on past values.size(), so a caller cannot use it alone as a bound for
        // values.
        if (result.converted < values.size()) values[result.converted] = value;
        ++result.converted;
    }
    return stop(true);
}

ScanResult TextScanner::scan_either_separator(std::string_view pattern, std::span<ScanValue> values) {
    const std::size_t start = pos_;
    // A first pass that fails may already have stored values: "7,3,4" against "%d,%f,%f" gives 7
    // and 3.4, then finds no second comma. The copy and the saved position let the second pass
    // start as if the first had not run, and it reads 7, 3 and 4.
    const std::vector<ScanValue> before(values.begin(), values.end());
    const ScanResult with_comma = scan(pattern, values, true);
    if (with_comma.complete) return with_comma;
    std::copy(before.begin(), before.end(), values.begin());
    pos_ = start;
    return scan(pattern, values, false);
}

}  // namespace kiv::codec
