/*
 * Pins the conversions between Windows-1252, UTF-16 and UTF-8 and the text-file decoding built on
 * them, with the expected results written out as bytes or code units. Broken input is expected to
 * give replacement characters, not a failure, while the strict UTF-8 check must reject the same
 * kinds of bytes. That check matters to file decoding: bytes without a mark may be UTF-8 or
 * Windows-1252, and both must come out as UTF-8.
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
    // 0x81 has no character in Windows-1252 and is expected to pass through as the control code of
    // the same number.
    for (auto c : {Case{0x41, u'A'}, Case{0x80, u'\u20AC'}, Case{0x81, u'\u0081'}, Case{0x8A, u'\u0160'},
                   Case{0x9F, u'\u0178'}, Case{0xA0, u'\u00A0'}, Case{0xE9, u'\u00E9'}, Case{0xFF, u'\u00FF'},
                   Case{0x00, u'\0'}})
        EXPECT_EQ(cp1252_to_utf16(c.byte), c.unit) << int(c.byte);
    // The explicit length keeps the zero in the middle; without it the text would end after "a".
    EXPECT_EQ(cp1252_to_utf16(std::string_view("a\0\x93", 3)), std::u16string(u"a\0\u201C", 3));
}

TEST(Utf16, ConvertsBothWays) {
    const std::u16string wide = u"v2.3 \u00E9\u4E2D\U0001F600";
    const std::string utf8 = "v2.3 \xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";
    EXPECT_EQ(utf16_to_utf8(wide), utf8);
    EXPECT_EQ(utf8_to_utf16(utf8), wide);
}

TEST(Utf16, BrokenInputBecomesReplacementCharacters) {
    // The literals are split because a hex escape takes every hex digit that follows: "\xBDb"
    // would be read as one escape.
    EXPECT_EQ(utf16_to_utf8(std::u16string(u"a") + char16_t(0xD800) + u"b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(utf16_to_utf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
    EXPECT_EQ(utf8_to_utf16("a\xFF"
                            "b"),
              u"a\uFFFDb");
    EXPECT_EQ(utf8_to_utf16("\xE4\xB8"), u"\uFFFD");        // cut short at the end
    EXPECT_EQ(utf8_to_utf16("\xC0\xAF"), u"\uFFFD");        // overlong
    EXPECT_EQ(utf8_to_utf16("\xED\xA0\x80x"), u"\uFFFDx");  // an encoded surrogate
}

TEST(Utf8Check, TellsWellFormedFromBrokenBytes) {
    struct Case {
        std::string bytes;
        bool utf8;
    };
    for (const auto& c :
         {Case{"", true}, Case{"plain", true}, Case{"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", true},
          Case{"\xE9t\xE9", false},         // Windows-1252 text
          Case{"\xC3", false},              // cut short
          Case{"\xC0\xAF", false},          // overlong
          Case{"\xED\xA0\x80", false},      // a surrogate
          Case{"\xF4\x90\x80\x80", false},  // above U+10FFFF
          Case{"\x80", false}, Case{"\xFF\xFE", false}})
        EXPECT_EQ(is_utf8(c.bytes), c.utf8) << c.bytes;
}

TEST(TextFile, DecodesEveryCharacterSetTheProgramReads) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string text;
    };
    const std::string e_acute = "\xC3\xA9";
    for (const auto& c : {
             Case{"UTF-16LE with BOM", std::string("\xFF\xFEk\0=\0\xE9\0\xAC\x20", 10),
                  "k=" + e_acute + "\xE2\x82\xAC"},
             Case{"UTF-16LE, odd last byte dropped", std::string("\xFF\xFEk\0x", 5), "k"},
             Case{"UTF-16LE, lone surrogate", std::string("\xFF\xFE\x00\xD8", 4), "\xEF\xBF\xBD"},
             Case{"UTF-8 with BOM", "\xEF\xBB\xBFk=" + e_acute, "k=" + e_acute},
             Case{"UTF-8", "k=" + e_acute, "k=" + e_acute},
             Case{"Windows-1252", "k=\xE9\x80", "k=" + e_acute + "\xE2\x82\xAC"},
             Case{"ASCII", "[s]\r\nk=v\r\n", "[s]\r\nk=v\r\n"},
             Case{"empty", "", ""},
         })
        EXPECT_EQ(decode_text_file(c.bytes), c.text) << c.what;
}

TEST(TextFile, EncodesUtf16LeBehindAByteOrderMark) {
    // U+1F600 becomes the pair D83D DE00, stored low byte first as 3D D8 00 DE. With the mark and
    // three single units that makes 12 bytes.
    EXPECT_EQ(encode_utf16le_file("k=\xC3\xA9\xF0\x9F\x98\x80"),
              std::string("\xFF\xFEk\0=\0\xE9\0\x3D\xD8\x00\xDE", 12));
    EXPECT_EQ(decode_text_file(encode_utf16le_file("a\xE4\xB8\xAD")), "a\xE4\xB8\xAD");
}

TEST(Utf8Prefix, CutsAtWholeCharactersCountingUtf16Units) {
    const std::string smile = "\xF0\x9F\x98\x80";  // two UTF-16 units
    EXPECT_EQ(utf8_prefix_units("abcdef", 3), "abc");
    EXPECT_EQ(utf8_prefix_units("ab", 5), "ab");
    EXPECT_EQ(utf8_prefix_units("a\xC3\xA9z", 2), "a\xC3\xA9");
    // "a" uses one unit and the smile needs two, so 3 would exceed the limit of 2.
    EXPECT_EQ(utf8_prefix_units("a" + smile + "z", 2), "a");  // the pair is not split
    EXPECT_EQ(utf8_prefix_units("a" + smile + "z", 3), "a" + smile);
    EXPECT_EQ(utf8_prefix_units("\xFF\xFE\xFD", 2), "\xFF\xFE");  // malformed bytes count one each
    EXPECT_EQ(utf8_prefix_units("x\xE4\xB8", 2), "x\xE4");        // a cut sequence too
}

}  // namespace
}  // namespace kiv::codec
