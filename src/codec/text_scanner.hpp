#pragma once
// Numbers read out of text with scanf-like patterns, without the C library's
// scanf: the same result whatever the C locale, no undefined behaviour on a
// number out of range, and never a character read past the text.
//
// A pattern is made of
//   - white space (' ', '\t', '\r', '\n', '\v', '\f'): skips any run of white
//     space in the text, line ends included, or none;
//   - %d, %u: a decimal integer: leading white space, an optional sign, at
//     least one digit. Kept modulo 2^32 (a negative number in two's
//     complement); a magnitude above 0xFFFFFFFF counts as 0xFFFFFFFF;
//   - %x: hexadecimal digits (an optional sign and "0x" before them), kept as %u;
//   - %f, %e: a decimal floating-point number (optional sign, digits with a
//     decimal point, optional exponent) or inf, infinity, nan in any case;
//     kept in single precision;
//   - a width between % and the letter (%02x) limits the characters a
//     conversion takes, white space before it not counted;
//   - any other character, which must come next in the text.
// As with scanf, matching stops at the first part that does not match: the
// conversions before it keep their values, the others are left as they were,
// and the next pattern starts where matching stopped.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kiv::codec {

// One conversion's value; the pattern's letter says which member holds it.
struct ScanValue {
    std::uint32_t integer = 0;  // %d, %u, %x
    float real = 0;             // %f, %e
    // Where the conversion's characters are in the text (white space before
    // them not counted), for a reader that checks what was written.
    std::size_t at = 0;
    std::size_t length = 0;
};

struct ScanResult {
    std::size_t converted = 0;  // conversions assigned, in the pattern's order
    bool complete = false;      // every part of the pattern matched
};

class TextScanner {
public:
    explicit TextScanner(std::string_view text) : text_(text) {}

    // Matches `pattern` from the current position. `values` receives the
    // conversions in order; conversions beyond its size are matched and dropped.
    // With `decimal_comma` a comma followed by a digit, in a floating-point
    // number that has no decimal point yet, is taken as its decimal separator.
    ScanResult scan(std::string_view pattern, std::span<ScanValue> values, bool decimal_comma = false);

    // For patterns whose numbers are separated by commas: first matches with a
    // decimal comma allowed (text written where the regional settings use
    // one: "5, 1,500000, 2,500000"); when that does not match the whole
    // pattern, matches again with the decimal point only, as scan() does. So
    // "5,1,2" is three numbers, "5, 1,5, 2,5" is 5, 1.5 and 2.5.
    ScanResult scan_either_separator(std::string_view pattern, std::span<ScanValue> values);

    std::size_t position() const { return pos_; }
    bool at_end() const { return pos_ >= text_.size(); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace kiv::codec
