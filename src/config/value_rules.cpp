#include "config/value_rules.hpp"

#include <cmath>
#include <limits>

#include "codec/ascii.hpp"
#include "codec/number_text.hpp"
#include "codec/text.hpp"

namespace kiv {

namespace {

// Beyond every field's range; a longer number saturates here.
constexpr std::int64_t kSaturated = std::int64_t{1} << 62;

std::string_view trim(std::string_view s) {
    while (!s.empty() && codec::is_ascii_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && codec::is_ascii_space(s.back())) s.remove_suffix(1);
    return s;
}

int digit_of(char c, int base) {
    int d = 99;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    return d < base ? d : -1;
}

// All of `digits` in `base`, at least one; saturates at kSaturated.
std::optional<std::int64_t> digits_value(std::string_view digits, int base) {
    if (digits.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : digits) {
        const int d = digit_of(c, base);
        if (d < 0) return std::nullopt;
        value = value > kSaturated / base ? kSaturated : value * base + d;
    }
    return value;
}

// The whole text as one whole number written as `how` allows.
std::optional<std::int64_t> whole_number(std::string_view text, IntegerText how) {
    std::string_view t = trim(text);
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    std::optional<std::int64_t> value;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        if (how == IntegerText::decimal) return std::nullopt;
        value = digits_value(t.substr(2), 16);
    } else {
        value = digits_value(t, 10);
        // C reads the digits after a leading 0 as octal: taken only where that is the number written ("07").
        if (value && how == IntegerText::c_literal && t.size() > 1 && t[0] == '0' &&
            digits_value(t, 8) != value)
            return std::nullopt;
    }
    if (!value) return std::nullopt;
    return negative ? -*value : *value;
}

bool equals_folded(std::string_view text, std::string_view lower_word) {
    if (text.size() != lower_word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lower_word[i]) return false;
    }
    return true;
}

// inf, infinity, nan, nan(chars), in any case, as the files write them for those values.
std::optional<double> special_real(std::string_view t, bool negative) {
    const double sign = negative ? -1.0 : 1.0;
    if (equals_folded(t, "inf") || equals_folded(t, "infinity"))
        return sign * std::numeric_limits<double>::infinity();
    const bool nan =
        equals_folded(t, "nan") || (t.size() > 4 && equals_folded(t.substr(0, 4), "nan(") && t.back() == ')');
    if (nan) return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
    return std::nullopt;
}

// The whole text as one decimal number (point or comma), or a special value;
// *overflow when it is a finite number beyond a double.
std::optional<double> real_number(std::string_view text, bool* overflow = nullptr) {
    const std::string_view t = trim(text);
    std::string_view body = t;
    const bool negative = !body.empty() && body.front() == '-';
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
    if (const auto special = special_real(body, negative)) return special;
    const codec::ParsedFloat p = codec::parse_float_prefix(t, true);
    if (p.length == 0 || p.length != t.size()) return std::nullopt;
    if (overflow) *overflow = !std::isfinite(p.value);
    return p.value;
}

CheckedValue check_integer(const ValueRule& rule, std::string_view text) {
    CheckedValue out;
    const auto value = whole_number(text, rule.integer_text);
    if (!value || *value < rule.min || *value > rule.max) return out;
    if (rule.missing_mark && *value == *rule.missing_mark) return out;
    out.integer = *value;
    out.held = true;
    return out;
}

CheckedValue check_real(std::string_view text) {
    CheckedValue out;
    bool overflow = false;
    const auto value = real_number(text, &overflow);
    if (!value || overflow) return out;
    // A finite number beyond a float's range would be held as an infinity.
    if (std::isfinite(*value) && !std::isfinite(codec::to_float(*value))) return out;
    out.real = *value;
    out.held = true;
    return out;
}

CheckedValue check_whole_real(const ValueRule& rule, std::string_view text) {
    CheckedValue out;
    const auto value = real_number(text);
    if (!value || !std::isfinite(*value) || std::trunc(*value) != *value) return out;
    if (*value < static_cast<double>(rule.min) || *value > static_cast<double>(rule.max)) return out;
    out.real = *value;
    out.integer = static_cast<std::int64_t>(*value);
    out.held = true;
    return out;
}

CheckedValue check_setting(const ValueRule& rule, std::string_view text) {
    CheckedValue out;
    const std::string_view t = trim(text);
    const std::size_t comma = t.find(',');
    if (comma == std::string_view::npos) return out;
    const std::string_view word = t.substr(0, comma);
    // The reader wants the word in lower case, directly before the comma.
    if (word != "enable" && word != "disable") return out;
    // scanf's %u: blanks may come before the number.
    const auto value = whole_number(t.substr(comma + 1), IntegerText::decimal);
    if (!value || *value < 0) return out;
    bool taken = false;
    if (rule.choices.empty()) {
        taken = *value >= rule.min && *value <= rule.max;
    } else {
        for (std::uint32_t c : rule.choices) taken = taken || *value == c;
    }
    if (!taken) return out;
    out.enable = word == "enable" ? 1 : 0;
    out.integer = *value;
    out.held = true;
    return out;
}

CheckedValue check_hex_digits(const ValueRule& rule, std::string_view text) {
    CheckedValue out;
    std::string_view t = trim(text);
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t.remove_prefix(2);
    if (t.size() > rule.max_chars) return out;
    const auto value = digits_value(t, 16);
    if (!value) return out;
    out.integer = *value;
    out.held = true;
    return out;
}

}  // namespace

ValueRule unsigned_rule(std::uint64_t max, IntegerText text) {
    ValueRule r;
    r.kind = ValueRule::Kind::integer;
    r.integer_text = text;
    r.min = 0;
    r.max = static_cast<std::int64_t>(max);
    return r;
}

ValueRule signed_rule(std::int64_t min, std::int64_t max, IntegerText text) {
    ValueRule r = unsigned_rule(0, text);
    r.min = min;
    r.max = max;
    return r;
}

ValueRule float_rule() {
    ValueRule r;
    r.kind = ValueRule::Kind::real;
    return r;
}

ValueRule whole_float_rule() {
    ValueRule r;
    r.kind = ValueRule::Kind::whole_real;
    r.min = std::numeric_limits<std::int32_t>::min();
    r.max = std::numeric_limits<std::int32_t>::max();
    return r;
}

ValueRule setting_rule(std::uint32_t max) {
    ValueRule r;
    r.kind = ValueRule::Kind::setting;
    r.max = max;
    return r;
}

ValueRule setting_rule(std::span<const std::uint32_t> choices) {
    ValueRule r = setting_rule(0);
    r.choices = choices;
    return r;
}

ValueRule text_rule(std::size_t max_chars) {
    ValueRule r;
    r.kind = ValueRule::Kind::text;
    r.max_chars = max_chars;
    return r;
}

ValueRule hex_digits_rule(std::size_t max_digits) {
    ValueRule r;
    r.kind = ValueRule::Kind::hex_digits;
    r.max_chars = max_digits;
    return r;
}

CheckedValue check_value(const ValueRule& rule, std::string_view text) {
    switch (rule.kind) {
        case ValueRule::Kind::integer:
            return check_integer(rule, text);
        case ValueRule::Kind::real:
            return check_real(text);
        case ValueRule::Kind::whole_real:
            return check_whole_real(rule, text);
        case ValueRule::Kind::setting:
            return check_setting(rule, text);
        case ValueRule::Kind::text: {
            CheckedValue out;
            out.chars = codec::utf8_to_utf16(text).size();
            out.held = out.chars <= rule.max_chars;
            return out;
        }
        case ValueRule::Kind::hex_digits:
            return check_hex_digits(rule, text);
    }
    return {};
}

std::string rule_takes(const ValueRule& rule) {
    const auto range = [&] { return "from " + std::to_string(rule.min) + " to " + std::to_string(rule.max); };
    switch (rule.kind) {
        case ValueRule::Kind::integer: {
            std::string text = "a whole number " + range();
            if (rule.integer_text != IntegerText::decimal) text += ", decimal or 0x hex";
            if (rule.missing_mark)
                text += ", other than " + std::to_string(*rule.missing_mark) +
                        " (which stands for a missing value)";
            return text;
        }
        case ValueRule::Kind::real:
            return "a decimal number within the range of a 32-bit float (about -3.4e+38 to 3.4e+38), or inf "
                   "or "
                   "nan";
        case ValueRule::Kind::whole_real:
            return "a whole number " + range();
        case ValueRule::Kind::setting: {
            std::string text = "enable,N or disable,N with N ";
            if (rule.choices.empty()) return text + range();
            for (std::size_t i = 0; i < rule.choices.size(); ++i)
                text += (i == 0                         ? ""
                         : i + 1 == rule.choices.size() ? " or "
                                                        : ", ") +
                        std::to_string(rule.choices[i]);
            return text;
        }
        case ValueRule::Kind::text:
            return "at most " + std::to_string(rule.max_chars) + " characters";
        case ValueRule::Kind::hex_digits:
            return "1 to " + std::to_string(rule.max_chars) + " hexadecimal digits, with or without 0x";
    }
    return {};
}

bool same_value_text(std::string_view a, std::string_view b) {
    a = trim(a);
    b = trim(b);
    if (a == b) return true;
    const auto wa = whole_number(a, IntegerText::decimal_or_hex);
    const auto wb = whole_number(b, IntegerText::decimal_or_hex);
    if (wa && wb) return *wa == *wb;
    const auto ra = real_number(a);
    const auto rb = real_number(b);
    if (!ra || !rb) return false;
    if (std::isnan(*ra) || std::isnan(*rb))
        return std::isnan(*ra) && std::isnan(*rb) && std::signbit(*ra) == std::signbit(*rb);
    return *ra == *rb;
}

}  // namespace kiv
