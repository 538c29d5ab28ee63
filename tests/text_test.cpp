/*
 * Pins the text conversions to exact code units and bytes: single code page 1252 bytes first, then
 * UTF-16 and UTF-8 in both directions. Well-formed text must survive the round trip, and broken
 * input must come out as U+FFFD with its intact neighbours kept.
 */
#include "codec/text.hpp"

#include <gtest/gtest.h>

namespace kiv::codec {
namespace {

TEST(Cp1252, HighHalfFollowsTheCodePage) {
    struct Case {
        std::uint8_t byte;
        char16_t unit;
    };
    for (auto c : {Case{0x41, u'A'}, Case{0x80, u'\u20AC'}, Case{0x81, u'\u0081'}, Case{0x8A, u'\u0160'},
                   Case{0x9F, u'\u0178'}, Case{0xA0, u'\u00A0'}, Case{0xE9, u'\u00E9'}, Case{0xFF, u'\u00FF'},
                   Case{0x00, u'\0'}})
        EXPECT_EQ(cp1252_to_utf16(c.byte), c.unit) << int(c.byte);
    // The explicit length 3 keeps the embedded NUL; without it both strings would end after the
    // first letter.
    EXPECT_EQ(cp1252_to_utf16(std::string_view("a\0\x93", 3)), std::u16string(u"a\0\u201C", 3));
}

TEST(Utf16, ConvertsBothWays) {
    const std::u16string wide = u"v2.3 \u00E9\u4E2D\U0001F600";
    const std::string utf8 = "v2.3 \xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";
    EXPECT_EQ(utf16_to_utf8(wide), utf8);
    EXPECT_EQ(utf8_to_utf16(utf8), wide);
}

TEST(Utf16, BrokenInputBecomesReplacementCharacters) {
    EXPECT_EQ(utf16_to_utf8(std::u16string(u"a") + char16_t(0xD800) + u"b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(utf16_to_utf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
    // The literal is split because b would otherwise be read as another hex digit of \xFF.
    EXPECT_EQ(utf8_to_utf16("a\xFF"
                            "b"),
              u"a\uFFFDb");
    EXPECT_EQ(utf8_to_utf16("\xE4\xB8"), u"\uFFFD");        // cut short at the end
    EXPECT_EQ(utf8_to_utf16("\xC0\xAF"), u"\uFFFD");        // overlong
    EXPECT_EQ(utf8_to_utf16("\xED\xA0\x80x"), u"\uFFFDx");  // an encoded surrogate
}

}  // namespace
}  // namespace kiv::codec
