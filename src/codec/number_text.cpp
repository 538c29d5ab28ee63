/*
 * Converts numbers to text and back without regard to the C library's locale, on top of to_chars
 * and from_chars. The prefix parsers skip leading blanks, read as far as a number goes and return
 * it with the length used, where length 0 means no number. parse_float and parse_int32 accept a
 * text only as a whole and return nullopt otherwise; parse_float does so by checking what
 * parse_float_prefix left over. The two integer prefix parsers share take_integer_digits for
 * saturation and finish for the sign.
 */
#include "codec/number_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "codec/ascii.hpp"

namespace kiv::codec {

namespace {

// Letters go on to 35 for z. The 99 lies above every base in use, so the single test
// `digit_value(c) < base` also rejects characters that are no digits.
int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

std::size_t skip_blanks(std::string_view text, std::size_t i) {
    while (i < text.size() && is_ascii_space(text[i])) ++i;
    return i;
}

std::string to_chars_text(double value, std::chars_format format, int precision) {
    // Large enough for "%.*f" of the largest double with a few hundred decimals.
    std::array<char, 1200> buf{};
    // The limit keeps the buffer sufficient: a sign, 309 digits before the point, the point and
    // 500 decimals make 811 characters.
    precision = std::clamp(precision, 0, 500);
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, format, precision);
    return std::string(buf.data(), r.ptr);
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `word` must be in lower case, since only the text is folded. `at` must not exceed text.size(),
// or the unsigned subtraction would wrap.
bool starts_with_word(std::string_view text, std::size_t at, std::string_view word) {
    if (text.size() - at < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if (ascii_lower(text[at + k]) != word[k]) return false;
    return true;
}

// "inf", "infinity" or "nan" (with an optional "(chars)") at `i`, in any case,
// as strtod takes them: the end of the word, 0 when there is none. The NaN is
// the quiet one with the sign given.
std::size_t special_word(std::string_view text, std::size_t i, bool negative, double& value) {
    const double sign = negative ? -1.0 : 1.0;
    // Tested before "inf", which would match too and leave "inity" unread.
    if (starts_with_word(text, i, "infinity")) {
        value = std::copysign(std::numeric_limits<double>::infinity(), sign);
        return i + 8;
    }
    if (starts_with_word(text, i, "inf")) {
        value = std::copysign(std::numeric_limits<double>::infinity(), sign);
        return i + 3;
    }
    if (!starts_with_word(text, i, "nan")) return 0;
    value = std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
    i += 3;
    if (i < text.size() && text[i] == '(') {
        // The bracket counts only when it is closed after letters, digits and underscores:
        // "nan(12)" is taken whole, while "nan(1-2)" ends after "nan".
        std::size_t j = i + 1;
        while (j < text.size() && (digit_value(text[j]) < 36 || text[j] == '_')) ++j;
        if (j < text.size() && text[j] == ')') i = j + 1;
    }
    return i;
}

}  // namespace

std::string format_fixed(double value, int decimals) {
    return to_chars_text(value, std::chars_format::fixed, decimals);
}

std::string format_scientific(double value, int decimals, bool plus_sign) {
    std::string s = to_chars_text(value, std::chars_format::scientific, decimals);
    if (plus_sign && !s.empty() && s[0] != '-') s.insert(s.begin(), '+');
    return s;
}

// Zero significant digits count as one, as in printf's %g.
std::string format_general(double value, int significant) {
    return to_chars_text(value, std::chars_format::general, significant == 0 ? 1 : significant);
}

ParsedFloat parse_float_prefix(std::string_view text, bool decimal_comma) {
    std::size_t i = skip_blanks(text, 0);
    std::string number;  // the number in the form from_chars takes: no plus sign, a point
    bool negative_sign = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative_sign = text[i] == '-';
        if (negative_sign) number += '-';
        ++i;
    }
    double special = 0;
    if (const std::size_t end = special_word(text, i, negative_sign, special); end > 0) return {special, end};
    std::size_t digits = 0;
    long long point_shift = 0;  // digits before the separator, for the size of an out-of-range value
    bool leading = true;
    // Copies digits and keeps point_shift as the decimal size of the value: 1234 gives 4, and
    // 0.001 gives -2 for the two zeros behind the point. `leading` is cleared before the counting,
    // so the first nonzero digit counts itself.
    auto take_digits = [&](bool after_point) {
        while (i < text.size() && is_ascii_digit(text[i])) {
            if (text[i] != '0') leading = false;
            if (!leading && !after_point) ++point_shift;
            if (leading && after_point) --point_shift;
            number += text[i++];
            ++digits;
        }
    };
    take_digits(false);
    const auto is_separator = [&](std::size_t at) {
        if (at >= text.size()) return false;
        if (text[at] == '.') return true;
        // A comma needs a digit behind it, so in "1, 2" the number ends before the comma. A point
        // after digits needs none: "5." is taken whole.
        return decimal_comma && text[at] == ',' && at + 1 < text.size() && is_ascii_digit(text[at + 1]);
    };
    if (is_separator(i)) {
        // A lone separator without digits on either side is no number.
        if (digits > 0 || (i + 1 < text.size() && is_ascii_digit(text[i + 1]))) {
            number += '.';
            ++i;
            take_digits(true);
        }
    }
    if (digits == 0) return {};
    ParsedFloat out;
    // Set before the exponent is looked at, so in "2e" or "2e+" the number is just the "2".
    out.length = i;
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool negative = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) negative = text[j++] == '-';
        if (j < text.size() && is_ascii_digit(text[j])) {
            while (j < text.size() && is_ascii_digit(text[j])) {
                // Further digits are still consumed but no longer counted, so the exponent stays
                // below 1000000 however long the text is.
                if (exponent < 100000) exponent = exponent * 10 + (text[j] - '0');
                ++j;
            }
            if (negative) exponent = -exponent;
            number += 'e';
            number += std::to_string(exponent);
            out.length = j;
        }
    }
    // from_chars wants a digit on both sides of the point.
    if (number.ends_with('.')) number.pop_back();
    // Steps over the minus sign, so "-.5" becomes "-0.5" and not "0-.5".
    const std::size_t first = number.starts_with('-') ? 1 : 0;
    if (number.size() > first && number[first] == '.')
        number.insert(number.begin() + static_cast<std::ptrdiff_t>(first), '0');
    // "5.e3" reaches this point with the bare point inside, and becomes "5e3".
    if (const auto e = number.find('e'); e != std::string::npos && number[e - 1] == '.')
        number.erase(e - 1, 1);
    double value = 0;
    const auto r = std::from_chars(number.data(), number.data() + number.size(), value);
    if (r.ec == std::errc::result_out_of_range) {
        // Out of range one way or the other: the size of the value tells which.
        const bool negative = number[0] == '-';
        // from_chars leaves `value` alone when out of range, so the result is chosen here. 1e400
        // gives 1 + 400 > 0, an infinity; 1e-400 gives 1 - 400, a zero. The sign is put back on
        // either.
        const bool huge = !leading && point_shift + exponent > 0;
        value = huge ? std::numeric_limits<double>::infinity() : 0.0;
        if (negative) value = -value;
    }
    out.value = value;
    return out;
}

// Blanks around the number are allowed, and "1,5" reads as 1.5. Infinities and NaNs are refused,
// also when they come from overflow as in 1e400, while 1e-400 passes as 0.
std::optional<double> parse_float(std::string_view text) {
    const ParsedFloat p = parse_float_prefix(text, true);
    if (p.length == 0 || skip_blanks(text, p.length) != text.size() || !std::isfinite(p.value))
        return std::nullopt;
    return p.value;
}

float to_float(double value) {
    // Rounded as the hardware rounds: up to half a unit above the largest float
    // still gives the largest float, from there on an infinity.
    constexpr double kOverflow = 0x1.ffffffp+127;
    constexpr float kMax = std::numeric_limits<float>::max();
    // A NaN keeps its sign (the files write "-nan"); its payload is not kept.
    if (std::isnan(value))
        return std::copysign(std::numeric_limits<float>::quiet_NaN(), std::signbit(value) ? -1.0f : 1.0f);
    if (value >= kOverflow) return std::numeric_limits<float>::infinity();
    if (value <= -kOverflow) return -std::numeric_limits<float>::infinity();
    // C++ leaves converting a double beyond the float range undefined, so the strip between the
    // largest float and kOverflow is settled by hand before the cast.
    if (value > kMax) return kMax;
    if (value < -kMax) return -kMax;
    return static_cast<float>(value);
}

namespace {

// Digits of `base` from `i` on, saturating at 0xFFFFFFFF; how many were taken.
std::size_t take_integer_digits(std::string_view text, std::size_t& i, unsigned base, std::uint64_t& value) {
    std::size_t n = 0;
    while (i < text.size() && digit_value(text[i]) < static_cast<int>(base)) {
        // Saturates instead of wrapping: 4294967296 gives 0xFFFFFFFF. The 64-bit product cannot
        // overflow, as `value` never exceeds 32 bits before it.
        value =
            std::min<std::uint64_t>(value * base + static_cast<unsigned>(digit_value(text[i])), 0xFFFFFFFFu);
        ++i;
        ++n;
    }
    return n;
}

// Negation is modulo 2^32, so -1 comes out as 0xFFFFFFFF, the two's complement pattern.
ParsedInteger finish(std::uint64_t magnitude, bool negative, std::size_t length) {
    auto bits = static_cast<std::uint32_t>(magnitude);
    if (negative) bits = 0u - bits;
    return {bits, length};
}

}  // namespace

// Picks the base by prefix as strtol does with base 0: "0x1F" is 31, "010" is 8 and "10" is 10.
ParsedInteger parse_integer_prefix(std::string_view text) {
    std::size_t i = skip_blanks(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::uint64_t value = 0;
    if (i < text.size() && text[i] == '0') {
        // "0x" counts only with a hexadecimal digit behind it; else the "0" is the number.
        if (i + 2 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
            digit_value(text[i + 2]) < 16) {
            i += 2;
            take_integer_digits(text, i, 16, value);
            return finish(value, negative, i);
        }
        // The count needs no check, because the leading 0 is itself an octal digit. "08" stops at
        // the 8 and gives 0 with length 1.
        take_integer_digits(text, i, 8, value);
        return finish(value, negative, i);
    }
    if (take_integer_digits(text, i, 10, value) == 0) return {};
    return finish(value, negative, i);
}

// Decimal only, whatever the prefix: "010" is 10, and "0x10" gives 0 with length 1. A minus sign
// is accepted and wraps as in finish.
ParsedInteger parse_unsigned_prefix(std::string_view text) {
    std::size_t i = skip_blanks(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::uint64_t value = 0;
    if (take_integer_digits(text, i, 10, value) == 0) return {};
    return finish(value, negative, i);
}

// Takes no blanks at all, and no sign before "0x". Hexadecimal text is a bit pattern, so
// 0xFFFFFFFF is -1.
std::optional<std::int32_t> parse_int32(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const std::string_view digits = text.substr(2);
        // Leading zeros count towards the eight digits, so nine digits are refused even when the
        // value is small.
        if (digits.size() > 8) return std::nullopt;
        std::uint32_t bits = 0;
        for (char c : digits) {
            if (digit_value(c) >= 16) return std::nullopt;
            bits = bits * 16 + static_cast<std::uint32_t>(digit_value(c));
        }
        return static_cast<std::int32_t>(bits);
    }
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Refuses the empty text and a lone sign, which the loop below would let through as 0.
    if (i == text.size()) return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (!is_ascii_digit(text[i])) return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // Checked at each digit, so long input cannot overflow the sum. 2147483648 itself must
        // pass here because it is valid after a minus sign; the test behind the loop refuses it
        // when positive.
        if (value > 2147483648LL) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

}  // namespace kiv::codec
