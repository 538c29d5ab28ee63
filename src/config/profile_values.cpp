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

KeyRead prof_read_uint(const platform::ProfileFile& file, std::string_view section, std::string_view key,
                       std::uint32_t max, std::uint32_t& dst, FileValueReport& report) {
    const auto value = given(file, section, key);
    if (!value) return KeyRead::missing;
    const ValueRule rule = unsigned_rule(max);
    const CheckedValue v = check_value(rule, *value);
    if (!v.held) {
        report.refuse(file, section, key, *value, rule);
        return KeyRead::refused;
    }
    dst = static_cast<std::uint32_t>(v.integer);
    return KeyRead::taken;
}

KeyRead prof_read_float(const platform::ProfileFile& file, std::string_view section, std::string_view key,
                        float& dst, FileValueReport& report) {
    const auto value = given(file, section, key);
    if (!value) return KeyRead::missing;
    const ValueRule rule = float_rule();
    const CheckedValue v = check_value(rule, *value);
    if (!v.held) {
        report.refuse(file, section, key, *value, rule);
        return KeyRead::refused;
    }
    const float read = codec::to_float(v.real);
    // "+nan" or "-nan" over a NaN of the same sign is what the writer wrote for
    // it: the text has no room for the payload, so the value held keeps it.
    if (std::isnan(read) && std::isnan(dst) && std::signbit(read) == std::signbit(dst)) return KeyRead::taken;
    dst = read;
    return KeyRead::taken;
}

KeyRead prof_read_str(const platform::ProfileFile& file, std::string_view section, std::string_view key,
                      std::string& dst, std::size_t size, TextTooLong too_long, FileValueReport& report) {
    const auto value = given(file, section, key);
    // A buffer of one character holds the terminator only: nothing is read into it.
    if (!value || size <= 1) return KeyRead::missing;
    const CheckedValue v = check_value(text_rule(size - 1), *value);
    if (v.held) {
        dst = *value;
        return KeyRead::taken;
    }
    if (too_long == TextTooLong::refused) {
        report.refuse_long_text(file, section, key, *value, v.chars, size - 1);
        return KeyRead::refused;
    }
    dst = std::string(codec::utf8_prefix_units(*value, size - 1));
    report.warn_cut_text(file, section, key, v.chars, size - 1, dst);
    return KeyRead::taken;
}

KeyRead prof_read_switch(const platform::ProfileFile& file, std::string_view section, std::string_view key,
                         const ValueRule& rule, switch_item& dst, FileValueReport& report) {
    const auto value = given(file, section, key);
    if (!value) return KeyRead::missing;
    const CheckedValue v = check_value(rule, *value);
    if (!v.held) {
        report.refuse(file, section, key, *value, rule);
        return KeyRead::refused;
    }
    dst = {v.enable, static_cast<std::uint32_t>(v.integer)};
    return KeyRead::taken;
}

}  // namespace kiv
