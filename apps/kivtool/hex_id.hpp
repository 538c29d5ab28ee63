#pragma once
// USB identifiers on the command line: hexadecimal, with or without "0x".
#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

namespace kiv::tool {

// "3008", "0x3008" and "0X3008" all read as 0x3008; false for anything else
// and for values above 0xFFFF.
inline bool parse_hex_id(const std::string& text, std::uint16_t* id) {
    std::string digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.erase(0, 2);
    if (digits.empty() || digits.size() > 8) return false;
    std::uint32_t value = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        value = value * 16 + static_cast<std::uint32_t>(d);
    }
    if (value > 0xFFFF) return false;
    *id = static_cast<std::uint16_t>(value);
    return true;
}

// Adds an option that takes a USB identifier in hexadecimal.
inline CLI::Option* add_hex_id_option(CLI::App* app, const std::string& name, std::uint16_t& id,
                                      const std::string& description) {
    return app
        ->add_option_function<std::string>(
            name,
            [&id, name](const std::string& text) {
                if (!parse_hex_id(text, &id))
                    throw CLI::ValidationError(
                        name, "\"" + text +
                                  "\" is not a USB identifier (hexadecimal, at most 0xFFFF, e.g. 0x3008)");
            },
            description)
        ->type_name("0xNNNN");
}

}  // namespace kiv::tool
