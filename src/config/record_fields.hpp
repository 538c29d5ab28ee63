#pragma once
// Field codecs shared by the configuration records: single-precision floats
// and the 20-character UTF-16LE text fields, over bounds-checked byte access.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "codec/bytes.hpp"

namespace kiv {

using codec::get_f32le;
using codec::put_f32le;

// Truncation toward zero into a signed 32-bit field. A value the field cannot
// hold saturates at its limit and NaN gives 0, where a plain conversion would
// be undefined.
std::int32_t truncate_to_i32(double value);

inline constexpr std::size_t kRecordTextChars = 20;
inline constexpr std::size_t kRecordTextBytes = kRecordTextChars * 2;
inline constexpr std::size_t kRecordTextMaxLength = kRecordTextChars - 1;  // the terminator stays inside

// A text field exactly as stored: 20 UTF-16 code units, the text ending at the first zero.
using RecordText = std::array<char16_t, kRecordTextChars>;

RecordText get_text(std::span<const std::uint8_t> b, std::size_t off);
void put_text(std::span<std::uint8_t> b, std::size_t off, const RecordText& text);
// The characters before the terminator (all 20 when there is none).
std::u16string text_value(const RecordText& text);
// The field holding `value` followed by zeros; false (field unchanged) above 19 characters.
bool set_text_value(RecordText& text, std::u16string_view value);
// The field up to its terminator, every unit after it zero.
RecordText text_trimmed(const RecordText& text);

}  // namespace kiv
