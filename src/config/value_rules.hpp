#pragma once
// What a value of an operator's file must look like for its record field to
// hold it exactly as written, and how to say what a key takes. Every reader
// of the model configuration and calibration files checks a value against
// its field's rule before it lays the value over the module's record: a
// value the field would hold as another (a number cut to the field's width
// or wrapped, text that would read as 0, "3x0" read as 3, a word that would
// read as "disable") is refused, never changed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kiv {

// How a whole number may be written.
enum class IntegerText {
    // The profile-string keys: decimal, or 0x / 0X and hexadecimal digits. A
    // leading 0 before more digits makes C read them as octal ("0100" is 64):
    // refused unless the octal value is the decimal one ("07").
    c_literal,
    // The INI-file class (the layout-1 model configuration): decimal, where a
    // leading 0 is decimal too, or 0x / 0X and hexadecimal digits.
    decimal_or_hex,
    // scanf's %d and %u (a setting's number, the calibration text form): decimal only.
    decimal,
};

struct ValueRule {
    enum class Kind {
        integer,     // a whole number from min to max
        real,        // a 32-bit float: a decimal number, or inf or nan
        whole_real,  // a signed 32-bit field written as float text: a whole number from min to max
        setting,     // "enable,N" or "disable,N", N from min to max or one of `choices`
        text,        // at most max_chars UTF-16 units
        hex_digits,  // 1 to max_chars hexadecimal digits, with or without 0x
    };
    Kind kind = Kind::integer;
    IntegerText integer_text = IntegerText::c_literal;
    std::int64_t min = 0;
    std::int64_t max = 0;
    // An integer that stands for a missing key in the reader that reads it (refused as given).
    std::optional<std::int64_t> missing_mark;
    std::span<const std::uint32_t> choices;  // a setting's values, when not every one from min to max
    std::size_t max_chars = 0;
};

// A whole number from 0 to `max` (a field of that many bits holds 0 to max).
ValueRule unsigned_rule(std::uint64_t max, IntegerText text = IntegerText::c_literal);
ValueRule signed_rule(std::int64_t min, std::int64_t max, IntegerText text = IntegerText::c_literal);
ValueRule float_rule();
ValueRule whole_float_rule();  // the signed 32-bit range
ValueRule setting_rule(std::uint32_t max);
ValueRule setting_rule(std::span<const std::uint32_t> choices);
ValueRule text_rule(std::size_t max_chars);
ValueRule hex_digits_rule(std::size_t max_digits);

// A value text checked against a rule: whether the field holds it as written,
// and if so what it holds.
struct CheckedValue {
    bool held = false;
    std::int64_t integer = 0;  // integer, whole_real, setting (its number), hex_digits
    double real = 0;           // real, whole_real
    std::uint8_t enable = 0;   // setting: 1 for "enable"
    std::size_t chars = 0;     // text: its length in UTF-16 units
};

// Blanks (spaces, tabs) around the value are allowed, as the profile files
// drop them; a text is taken as it is. An empty text is held by a text rule only.
CheckedValue check_value(const ValueRule& rule, std::string_view text);

// What a key of the rule takes, for messages: "a whole number from 0 to
// 65535, decimal or 0x hex", "enable,N or disable,N with N from 0 to 1023".
std::string rule_takes(const ValueRule& rule);

// Whether two value texts give the same value: the same text (blanks around
// it aside), or both one whole number, or both one decimal number, of equal
// value. A key whose value is compared this way (one a Set does not write)
// counts as edited only when the values differ, not when the writing does
// ("0X3008" and "0x3008", "5" and "+5", "1.5" and "1.500000").
bool same_value_text(std::string_view a, std::string_view b);

}  // namespace kiv
