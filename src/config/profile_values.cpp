#include "config/profile_values.hpp"

#include <cmath>
#include <cstdio>

#include "codec/number_text.hpp"
#include "codec/text.hpp"

namespace kiv {

namespace {

// The value when it counts as given: present and not empty.
std::optional<std::string> given(const platform::ProfileFile& file, std::string_view section,
                                 std::string_view key) {
    auto value = file.read(section, key);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

}  // namespace

std::string hex_text(std::uint32_t value) {
    const int digits = value <= 0xFF ? 2 : value <= 0xFFFF ? 4 : 8;
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*x", digits, static_cast<unsigned>(value));
    return buf;
}

std::string float_text(double value) { return codec::format_scientific(value, 10, true); }

std::string switch_text(const switch_item& item) {
    return std::string(item.enable ? "enable" : "disable") + "," + std::to_string(item.value);
}

bool parse_switch_text(std::string_view text, switch_item& dst) {
    // "%[a-z],%u": a word of lower-case letters, a comma, an unsigned number.
    std::size_t letters = 0;
    while (letters < text.size() && text[letters] >= 'a' && text[letters] <= 'z') ++letters;
    // A longer word than the reader's buffer holds is not accepted at all.
    if (letters == 0 || letters > kSwitchWordMaxLetters) return false;
    if (letters == text.size() || text[letters] != ',') return false;
    const codec::ParsedInteger number = codec::parse_unsigned_prefix(text.substr(letters + 1));
    if (number.length == 0) return false;
    dst.enable = text.substr(0, letters) == "enable" ? 1 : 0;
    dst.value = number.bits;
    return true;
}

bool prof_write_uint(platform::ProfileFile& file, std::string_view section, std::string_view key,
                     std::uint32_t value) {
    return file.write(section, key, std::to_string(value));
}

bool prof_write_hex(platform::ProfileFile& file, std::string_view section, std::string_view key,
                    std::uint32_t value) {
    return file.write(section, key, hex_text(value));
}

bool prof_write_float(platform::ProfileFile& file, std::string_view section, std::string_view key,
                      double value) {
    return file.write(section, key, float_text(value));
}

bool prof_write_str(platform::ProfileFile& file, std::string_view section, std::string_view key,
                    std::string_view text) {
    return file.write(section, key, text);
}

bool prof_write_switch(platform::ProfileFile& file, std::string_view section, std::string_view key,
                       const switch_item& item) {
    return file.write(section, key, switch_text(item));
}

bool prof_read_int(const platform::ProfileFile& file, std::string_view section, std::string_view key,
                   std::int32_t& dst) {
    const auto value = given(file, section, key);
    if (!value) return false;
    dst = static_cast<std::int32_t>(codec::parse_integer_prefix(*value).bits);
    return true;
}

bool prof_read_u8(const platform::ProfileFile& file, std::string_view section, std::string_view key,
                  std::uint8_t& dst) {
    std::int32_t v = 0;
    if (!prof_read_int(file, section, key, v)) return false;
    dst = static_cast<std::uint8_t>(v);
    return true;
}

bool prof_read_u16(const platform::ProfileFile& file, std::string_view section, std::string_view key,
                   std::uint16_t& dst) {
    std::int32_t v = 0;
    if (!prof_read_int(file, section, key, v)) return false;
    dst = static_cast<std::uint16_t>(v);
    return true;
}

bool prof_read_float(const platform::ProfileFile& file, std::string_view section, std::string_view key,
                     float& dst) {
    const auto value = given(file, section, key);
    if (!value) return false;
    const float read = codec::to_float(codec::parse_float_prefix(*value, true).value);
    // "+nan" or "-nan" over a NaN of the same sign is what the writer wrote for
    // it: the text has no room for the payload, so the value held keeps it.
    if (std::isnan(read) && std::isnan(dst) && std::signbit(read) == std::signbit(dst)) return true;
    dst = read;
    return true;
}

bool prof_read_str(const platform::ProfileFile& file, std::string_view section, std::string_view key,
                   std::string& dst, std::size_t size) {
    const auto value = given(file, section, key);
    // A buffer of one character holds the terminator only: nothing is read into it.
    if (!value || size <= 1) return false;
    dst = std::string(codec::utf8_prefix_units(*value, size - 1));
    return true;
}

bool prof_read_switch(const platform::ProfileFile& file, std::string_view section, std::string_view key,
                      switch_item& dst) {
    const auto value = given(file, section, key);
    return value && parse_switch_text(*value, dst);
}

}  // namespace kiv
