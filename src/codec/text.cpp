/*
 * Converts text between Windows-1252, UTF-16 and UTF-8. The UTF-8 and UTF-16 loops decode one code
 * point at a time and hand it to append_utf16 or append_utf8; bad input becomes U+FFFD instead of
 * an error, so a conversion runs to the end of its text. decode_text_file chooses how to read a
 * file from its first bytes and from is_utf8, and encode_utf16le_file writes a form that it
 * recognises by the mark. The functions share no state.
 */
#include "codec/text.hpp"

#include <array>

namespace kiv::codec {

namespace {

// Bytes 0x80 to 0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

constexpr char32_t kReplacement = 0xFFFD;

// Writes one to four bytes by the size of cp without checking it: callers keep surrogates and
// values above 0x10FFFF out. 0x20AC takes the third branch and gives E2 (0xE0 | 2), 82 (0x80 | 2)
// and AC (0x80 | 0x2C).
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void append_utf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        // The pair carries the 20 bits left after this subtraction, ten in each half: 0x1F600
        // leaves 0xF600, which gives D83D and DE00.
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (cp >> 10));
        out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
    }
}

bool is_high_surrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

char16_t cp1252_to_utf16(std::uint8_t byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kCp1252High[byte - 0x80];
    return static_cast<char16_t>(byte);
}

std::u16string cp1252_to_utf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (char c : bytes) out += cp1252_to_utf16(static_cast<std::uint8_t>(c));
    return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t u = text[i];
        if (is_high_surrogate(u) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
            // The reverse of append_utf16: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The extra step of i passes over the low half, which would otherwise count
            // as unpaired.
            append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (is_high_surrogate(u) || is_low_surrogate(u)) {
            append_utf8(out, kReplacement);
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
    constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto b0 = static_cast<std::uint8_t>(text[i]);
        // The number of continuation bytes the lead byte announces; 9 is a marker outside kMin's
        // indexes and is dealt with before kMin is used.
        std::size_t extra = b0 < 0x80             ? 0
                            : (b0 & 0xE0) == 0xC0 ? 1
                            : (b0 & 0xF0) == 0xE0 ? 2
                            : (b0 & 0xF8) == 0xF0 ? 3
                                                  : 9;
        if (extra == 9) {  // a stray continuation byte or an invalid lead byte
            out += static_cast<char16_t>(kReplacement);
            ++i;
            continue;
        }
        char32_t cp = extra == 0 ? b0 : extra == 1 ? (b0 & 0x1F) : extra == 2 ? (b0 & 0x0F) : (b0 & 0x07);
        std::size_t n = 1;
        // Stops at the first byte that is no continuation, which is then read afresh as a lead
        // byte: E2 82 41 gives one U+FFFD and then A, so a cut sequence does not swallow the
        // character behind it.
        while (n <= extra && i + n < text.size() && (static_cast<std::uint8_t>(text[i + n]) & 0xC0) == 0x80) {
            cp = (cp << 6) | (static_cast<std::uint8_t>(text[i + n]) & 0x3F);
            ++n;
        }
        bool complete = n == extra + 1;
        // The lower bound refuses overlong forms: C0 80 is complete but decodes to 0, below the
        // 0x80 a two-byte form must reach.
        if (complete && cp >= kMin[extra] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF))
            append_utf16(out, cp);
        else
            out += static_cast<char16_t>(kReplacement);
        i += n;  // a truncated sequence is replaced as a whole
    }
    return out;
}

bool is_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b0 = static_cast<std::uint8_t>(bytes[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        // Lead byte: the number of continuation bytes and the smallest value it may carry.
        std::size_t extra;
        char32_t cp;
        if ((b0 & 0xE0) == 0xC0) {
            extra = 1;
            cp = b0 & 0x1F;
        } else if ((b0 & 0xF0) == 0xE0) {
            extra = 2;
            cp = b0 & 0x0F;
        } else if ((b0 & 0xF8) == 0xF0) {
            extra = 3;
            cp = b0 & 0x07;
        } else {
            return false;
        }
        // Checked before the loop so that bytes[i + n] stays inside the text.
        if (bytes.size() - i <= extra) return false;
        for (std::size_t n = 1; n <= extra; ++n) {
            const auto b = static_cast<std::uint8_t>(bytes[i + n]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

std::string decode_text_file(std::string_view bytes) {
    // FF never occurs in UTF-8, so without this branch a UTF-16 file would fall through to
    // Windows-1252.
    if (bytes.size() >= 2 && static_cast<std::uint8_t>(bytes[0]) == 0xFF &&
        static_cast<std::uint8_t>(bytes[1]) == 0xFE) {
        std::u16string units;
        units.reserve(bytes.size() / 2);
        // A last odd byte is half a character and is dropped.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            units += static_cast<char16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                           (static_cast<std::uint8_t>(bytes[i + 1]) << 8));
        return utf16_to_utf8(units);
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    // The order matters: the Windows-1252 conversion accepts any bytes, so it can only come last.
    // A lone E9 fails is_utf8 and is read as U+00E9, while C3 A9 passes and is kept as it is.
    if (is_utf8(bytes)) return std::string(bytes);
    return utf16_to_utf8(cp1252_to_utf16(bytes));
}

std::string_view utf8_prefix_units(std::string_view text, std::size_t max_units) {
    std::size_t i = 0;
    std::size_t units = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<std::uint8_t>(text[i]);
        std::size_t len = b0 < 0xC0 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
        // A malformed sequence counts byte by byte.
        if (len > text.size() - i) len = 1;
        for (std::size_t n = 1; n < len; ++n)
            if ((static_cast<std::uint8_t>(text[i + n]) & 0xC0) != 0x80) len = 1;
        // A four-byte character becomes a surrogate pair and fits whole or not at all: with one
        // unit left, the prefix ends before it.
        const std::size_t need = len == 4 ? 2 : 1;
        if (units + need > max_units) break;
        units += need;
        i += len;
    }
    return text.substr(0, i);
}

std::string encode_utf16le_file(std::string_view text) {
    const std::u16string units = utf8_to_utf16(text);
    std::string out;
    out.reserve(2 + units.size() * 2);
    out += "\xFF\xFE";
    for (char16_t u : units) {
        // Low byte first, whatever the machine's own byte order: U+20AC is written as AC 20.
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

}  // namespace kiv::codec
