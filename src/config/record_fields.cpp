#include "config/record_fields.hpp"

#include <cmath>
#include <limits>

namespace kiv {

std::int32_t truncate_to_i32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483649.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

RecordText get_text(std::span<const std::uint8_t> b, std::size_t off) {
    RecordText text{};
    for (std::size_t i = 0; i < kRecordTextChars; ++i)
        text[i] = static_cast<char16_t>(codec::get_u16le(b, off + 2 * i));
    return text;
}

void put_text(std::span<std::uint8_t> b, std::size_t off, const RecordText& text) {
    for (std::size_t i = 0; i < kRecordTextChars; ++i)
        codec::put_u16le(b, off + 2 * i, static_cast<std::uint16_t>(text[i]));
}

std::u16string text_value(const RecordText& text) {
    std::u16string value;
    for (char16_t c : text) {
        if (c == 0) break;
        value.push_back(c);
    }
    return value;
}

bool set_text_value(RecordText& text, std::u16string_view value) {
    if (value.size() > kRecordTextMaxLength) return false;
    text.fill(0);
    value.copy(text.data(), value.size());
    return true;
}

RecordText text_trimmed(const RecordText& text) {
    RecordText trimmed{};
    for (std::size_t i = 0; i < kRecordTextChars && text[i] != 0; ++i) trimmed[i] = text[i];
    return trimmed;
}

}  // namespace kiv
