#pragma once
// Text conversions between the encodings the module's records and the
// operator's files use: UTF-16LE, Windows-1252 (8-bit record text) and UTF-8,
// the program's own in-memory form.
#include <cstdint>
#include <string>
#include <string_view>

namespace kiv::codec {

// Windows-1252 to UTF-16, one unit per byte. The five bytes the code page leaves
// undefined map to the C1 control of the same value, as Windows does.
char16_t cp1252_to_utf16(std::uint8_t byte);
std::u16string cp1252_to_utf16(std::string_view bytes);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);
// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

// True when `bytes` is well-formed UTF-8: no overlong forms, surrogates,
// values above U+10FFFF or cut sequences.
bool is_utf8(std::string_view bytes);
// The text of a file in the character sets the program reads, as UTF-8:
// UTF-16LE after its byte-order mark (FF FE), UTF-8 (a byte-order mark
// dropped), and Windows-1252 when the bytes are not valid UTF-8.
std::string decode_text_file(std::string_view bytes);
// The longest prefix of UTF-8 `text`, in whole characters, that takes at most
// `max_units` UTF-16 units (a character above U+FFFF takes two; a malformed
// byte counts as one).
std::string_view utf8_prefix_units(std::string_view text, std::size_t max_units);
// UTF-8 text as UTF-16LE bytes behind a byte-order mark.
std::string encode_utf16le_file(std::string_view text);

}  // namespace kiv::codec
