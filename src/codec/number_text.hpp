#pragma once
// Number text that does not depend on the C locale: the program's files always
// carry a decimal point, even where the user's regional settings (which the Qt
// front end puts in force) use a comma. Readers of single values accept a
// decimal comma as well, for files written on such systems.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kiv::codec {

// printf "%.*f": fixed notation with `decimals` digits after the point ("%f" is 6).
std::string format_fixed(double value, int decimals);
// printf "%.*e" ("%+.*e" with `plus_sign`): one digit, the point, `decimals`
// digits, then e, the exponent's sign and at least two digits (+1.5000000000e+00).
std::string format_scientific(double value, int decimals, bool plus_sign);
// printf "%.*g": `significant` digits, no trailing zeros or bare point,
// scientific below 1e-4 and from 10^significant on (1.5, 12, 1e+20, 1e-05).
std::string format_general(double value, int significant);

struct ParsedFloat {
    double value = 0;
    std::size_t length = 0;  // characters taken, leading blanks included; 0: no number
};
// As strtod on a decimal number: leading blanks, an optional sign, digits with
// at most one decimal separator and at least one digit, an optional exponent
// ("e" or "E", optional sign, digits); stops at the first character that does
// not fit. With `decimal_comma` a comma followed by a digit is a decimal
// separator too. Too large a magnitude gives an infinity, too small a zero.
// After the sign, "inf", "infinity" and "nan" (optionally "nan(chars)") in any
// case give an infinity or the quiet NaN with that sign, as printf writes them
// ("+inf", "-nan"). No hexadecimal text.
ParsedFloat parse_float_prefix(std::string_view text, bool decimal_comma);
// The whole text (blanks around it allowed) is one decimal number, with a point
// or a comma as the decimal separator, within the range of a double; nullopt otherwise.
std::optional<double> parse_float(std::string_view text);
// A double narrowed to the nearest float without undefined behaviour: magnitudes
// that round beyond the float range become infinities; a NaN becomes the quiet
// NaN of its sign.
float to_float(double value);

struct ParsedInteger {
    std::uint32_t bits = 0;  // the value modulo 2^32 (a negative value in two's complement)
    std::size_t length = 0;  // characters taken, leading blanks included; 0: no digits
};
// C's integer text with automatic base (strtoul with base 0 on a 32-bit long):
// leading blanks, an optional sign, then "0x"/"0X" and hexadecimal digits, a
// leading "0" and octal digits, or decimal digits; stops at the first character
// that does not fit. A magnitude above 0xFFFFFFFF counts as 0xFFFFFFFF; a minus
// sign negates modulo 2^32.
ParsedInteger parse_integer_prefix(std::string_view text);
// An unsigned decimal number as scanf's "%u" reads it: leading blanks, an
// optional sign, at least one digit; saturates and negates as above.
ParsedInteger parse_unsigned_prefix(std::string_view text);
// The whole text is a signed 32-bit decimal integer, or "0x"/"0X" followed by
// 1 to 8 hexadecimal digits taken as the value's bits; nullopt otherwise.
std::optional<std::int32_t> parse_int32(std::string_view text);

}  // namespace kiv::codec
