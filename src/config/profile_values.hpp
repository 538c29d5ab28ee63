#pragma once
// Typed access to one key of a profile file, so that every section of the
// model configuration and calibration files uses the same number forms:
//
//   prof_write_uint    "%u"
//   prof_write_hex     "0x%0*x", lower case, 2 digits up to 0xFF, 4 up to 0xFFFF, else 8
//   prof_write_float   "%+.10e" (+1.2500000000e+00), always with a decimal point
//   prof_write_str     the text itself
//   prof_write_switch  "enable,12" / "disable,0"
//
// Every reader checks the value against what its field holds (value_rules.hpp)
// and says what it did (KeyRead): missing (absent or empty), taken (held as
// written, stored), or refused (the field would hold another value: the
// destination stays as it was and the refusal goes into the report, which
// logs it). Whitespace around a value is dropped by the profile file.
//
//   prof_read_uint     decimal, or 0x / 0X and hexadecimal digits, an optional
//                      sign; 0 to the field's largest value. A leading 0
//                      before more digits (C's octal) is refused where the
//                      octal value is not the decimal one ("0100", "08").
//   prof_read_float    a decimal number (a comma is taken as the decimal
//                      separator too) within the range of a float, or inf,
//                      infinity, nan in any case after an optional sign (what
//                      "%+.10e" writes for them: +inf, -inf, +nan, -nan);
//                      single precision. A NaN read over a NaN of the same
//                      sign leaves the one held (and its payload) as it is;
//                      otherwise a NaN is stored as the quiet NaN of its sign
//   prof_read_str      the text; one longer than the field (size - 1
//                      characters, UTF-16 units) is refused, or cut to it with
//                      a warning where the caller says so
//   prof_read_switch   "enable,N" or "disable,N" (the word in lower case, the
//                      comma right after it, blanks allowed before N), N a
//                      decimal number the setting takes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/value_report.hpp"
#include "config/value_rules.hpp"
#include "platform/profile_file.hpp"

namespace kiv {

// A setting that can be switched off: an enable flag (0 or 1) and a value.
struct switch_item {
    std::uint8_t enable = 0;
    std::uint32_t value = 0;
    friend bool operator==(const switch_item&, const switch_item&) = default;
};

bool prof_write_uint(platform::ProfileFile& file, std::string_view section, std::string_view key,
                     std::uint32_t value);
bool prof_write_hex(platform::ProfileFile& file, std::string_view section, std::string_view key,
                    std::uint32_t value);
bool prof_write_float(platform::ProfileFile& file, std::string_view section, std::string_view key,
                      double value);
bool prof_write_str(platform::ProfileFile& file, std::string_view section, std::string_view key,
                    std::string_view text);
bool prof_write_switch(platform::ProfileFile& file, std::string_view section, std::string_view key,
                       const switch_item& item);

// What a reader did with one key.
enum class KeyRead {
    missing,  // absent or empty: the destination unchanged
    taken,    // held as written: stored in the destination
    refused,  // present, but not held as written: the destination unchanged, the refusal reported
};

// A key into an unsigned field that holds 0 to `max`.
KeyRead prof_read_uint(const platform::ProfileFile& file, std::string_view section, std::string_view key,
                       std::uint32_t max, std::uint32_t& dst, FileValueReport& report);
KeyRead prof_read_float(const platform::ProfileFile& file, std::string_view section, std::string_view key,
                        float& dst, FileValueReport& report);

// What a text longer than its field gives.
enum class TextTooLong {
    refused,  // the key is refused
    cut,      // its first characters are taken, with a warning naming both lengths
};
// `size` counts the terminator of the field: at most size - 1 characters fit.
KeyRead prof_read_str(const platform::ProfileFile& file, std::string_view section, std::string_view key,
                      std::string& dst, std::size_t size, TextTooLong too_long, FileValueReport& report);
// A setting whose numbers `rule` gives (setting_rule).
KeyRead prof_read_switch(const platform::ProfileFile& file, std::string_view section, std::string_view key,
                         const ValueRule& rule, switch_item& dst, FileValueReport& report);

// The value texts themselves, for readers that take a key's text apart on their own.
std::string hex_text(std::uint32_t value);         // prof_write_hex's form
std::string float_text(double value);              // prof_write_float's form
std::string switch_text(const switch_item& item);  // prof_write_switch's form

}  // namespace kiv
