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
// Every reader returns false, leaving its destination unchanged, when the key
// is missing or its value is empty; otherwise it converts and returns true:
//
//   prof_read_int      C's integer text with automatic base (12, 0x0c, 014, -3);
//                      stops at the first character that does not fit; no digits
//                      gives 0. Stored modulo 2^32.
//   prof_read_u8/u16   prof_read_int, keeping the low 8 or 16 bits
//   prof_read_float    a decimal number (a comma is taken as the decimal
//                      separator too), or inf, infinity, nan in any case after
//                      an optional sign (what "%+.10e" writes for them: +inf,
//                      -inf, +nan, -nan); single precision; no number gives 0.
//                      A NaN read over a NaN of the same sign leaves the one
//                      held (and its payload) as it is; otherwise a NaN is
//                      stored as the quiet NaN of its sign
//   prof_read_str      the text, cut to size - 1 characters (UTF-16 units)
//   prof_read_switch   a word of 1 to 15 lower-case letters, a comma and an
//                      unsigned decimal number; anything else is not accepted.
//                      Enabled exactly when the word is "enable".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/profile_file.hpp"

namespace kiv {

// A setting that can be switched off: an enable flag (0 or 1) and a value.
struct switch_item {
    std::uint8_t enable = 0;
    std::uint32_t value = 0;
    friend bool operator==(const switch_item&, const switch_item&) = default;
};

// The longest word prof_read_switch accepts; a longer one never counts as "enable".
inline constexpr std::size_t kSwitchWordMaxLetters = 15;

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

bool prof_read_int(const platform::ProfileFile& file, std::string_view section, std::string_view key,
                   std::int32_t& dst);
bool prof_read_u8(const platform::ProfileFile& file, std::string_view section, std::string_view key,
                  std::uint8_t& dst);
bool prof_read_u16(const platform::ProfileFile& file, std::string_view section, std::string_view key,
                   std::uint16_t& dst);
bool prof_read_float(const platform::ProfileFile& file, std::string_view section, std::string_view key,
                     float& dst);
// `size` counts the terminator of the system's buffer: at most size - 1 characters are kept.
bool prof_read_str(const platform::ProfileFile& file, std::string_view section, std::string_view key,
                   std::string& dst, std::size_t size);
bool prof_read_switch(const platform::ProfileFile& file, std::string_view section, std::string_view key,
                      switch_item& dst);

// The value texts themselves, for readers that take a key's text apart on their own.
std::string hex_text(std::uint32_t value);         // prof_write_hex's form
std::string float_text(double value);              // prof_write_float's form
std::string switch_text(const switch_item& item);  // prof_write_switch's form
// prof_read_switch's rule on a value text; false (dst unchanged) when it does not match.
bool parse_switch_text(std::string_view text, switch_item& dst);

}  // namespace kiv
