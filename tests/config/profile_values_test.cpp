// The typed profile-string helpers: the text each writer puts into the file
// and what each reader accepts.
#include "config/profile_values.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "kivtool_program_run.hpp"
#include "number_locale.hpp"

namespace kiv::test {
namespace {

using platform::ProfileFile;

// The fixture gives each test a scratch folder named after the test, so no two tests here share a
// file. Writer tests go through `file`, which lives for the whole test; reader tests call holds(),
// which rewrites the same path and hands out a new object each time.
class ProfileValues : public ::testing::Test {
protected:
    ProfileValues()
        : dir("profile-values-" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())),
          path(dir.path() / "model_config.ini"),
          file(path) {}
    // A fresh object on a file holding `value` under [s] v ("<missing>" leaves the key out).
    // Fresh, because a file rewritten in place within one tick of the clock at
    // the same size looks unchanged to an object that read it before.
    const ProfileFile& holds(const std::string& value) {
        // An empty `value` still writes the line "v=", so the key is there with nothing after it.
        // Leaving the key out keeps the section with another key in it, so only the key is missing
        // and not the section.
        dir.write("model_config.ini",
                  value == "<missing>" ? "[s]\r\nother=1\r\n" : "[s]\r\nv=" + value + "\r\n");
        // This destroys the object from the previous call, so a reference returned earlier dangles
        // from here on. The loops below therefore take a new reference for each case.
        reader = std::make_unique<ProfileFile>(path);
        return *reader;
    }

    // The order of these members matters: they are initialised from top to bottom, `path` is built
    // from `dir` and `file` from `path`. They are destroyed in reverse, so both profile objects
    // are gone before the folder.
    ScratchDir dir;
    std::filesystem::path path;
    ProfileFile file;
    std::unique_ptr<ProfileFile> reader;
};

TEST_F(ProfileValues, WritersFormTheirValues) {
    DecimalCommaLocale locale;  // the forms are the same in any locale (the C locale when missing)
    ASSERT_TRUE(prof_write_uint(file, "s", "u0", 0));
    // The largest 32-bit value shows that the number is written as unsigned; a signed form would
    // give -1.
    ASSERT_TRUE(prof_write_uint(file, "s", "umax", 4294967295u));
    // These values sit at the edges of the digit widths: two hex digits up to 0xFF, four up to
    // 0xFFFF and eight above that. The key carries the value in decimal, so 0x100 is found under
    // h256.
    for (std::uint32_t v : {0x08u, 0xFFu, 0x100u, 0xFFFFu, 0x10000u, 0xFFFFFFFFu})
        ASSERT_TRUE(prof_write_hex(file, "s", "h" + std::to_string(v), v));
    // The float form has a sign even for zero, ten digits after the point and an exponent of at
    // least two digits, which grows to three for 1e100.
    ASSERT_TRUE(prof_write_float(file, "s", "f0", 0.0));
    ASSERT_TRUE(prof_write_float(file, "s", "f1", 1.25));
    ASSERT_TRUE(prof_write_float(file, "s", "f2", -2.5e-7));
    ASSERT_TRUE(prof_write_float(file, "s", "f3", 1e100));
    // Widened to double, 0.1f is about 0.10000000149, so the text ends in 0149. The double 0.1
    // would have given +1.0000000000e-01.
    ASSERT_TRUE(prof_write_float(file, "s", "f4", 0.1f));  // a record's single-precision value
    ASSERT_TRUE(prof_write_str(file, "s", "t", "LME 19 characters.."));
    ASSERT_TRUE(prof_write_switch(file, "s", "on", {1, 12}));
    ASSERT_TRUE(prof_write_switch(file, "s", "off", {0, 0}));
    // Comparing the whole file also pins the order of the keys, the single section header and the
    // CRLF line ends.
    EXPECT_EQ(
        read_text_file(file.path()),
        "[s]\r\nu0=0\r\numax=4294967295\r\n"
        "h8=0x08\r\nh255=0xff\r\nh256=0x0100\r\nh65535=0xffff\r\nh65536=0x00010000\r\nh4294967295="
        "0xffffffff\r\n"
        "f0=+0.0000000000e+00\r\nf1=+1.2500000000e+00\r\nf2=-2.5000000000e-07\r\nf3=+1.0000000000e+100\r\n"
        "f4=+1.0000000149e-01\r\nt=LME 19 characters..\r\non=enable,12\r\noff=disable,0\r\n");
}

TEST_F(ProfileValues, WritersReportAFileThatCannotBeWritten) {
    // Nothing creates the folder "missing", so the file below it cannot be created either.
    ProfileFile nowhere(dir.path() / "missing" / "model_config.ini");
    EXPECT_FALSE(prof_write_uint(nowhere, "s", "k", 1));
    EXPECT_FALSE(prof_write_hex(nowhere, "s", "k", 1));
    EXPECT_FALSE(prof_write_float(nowhere, "s", "k", 1));
    EXPECT_FALSE(prof_write_str(nowhere, "s", "k", "x"));
    EXPECT_FALSE(prof_write_switch(nowhere, "s", "k", {1, 1}));
    EXPECT_FALSE(nowhere.ok());
}

TEST_F(ProfileValues, IntegerReadersTakeCNotationAndKeepTheLowBits) {
    struct Case {
        std::string text;
        std::int32_t as_int;
        std::uint16_t as_u16;
        std::uint8_t as_u8;
    };
    // The readers follow C notation: 0x is hex, a leading 0 is octal ("0100" is 64, "08" stops at
    // the 8 and gives 0), and text without digits gives 0 but is still accepted. The narrow
    // readers cut the 32-bit result: 70000 is 0x11170, so 16 bits keep 0x1170 = 4464 and 8 bits
    // keep 0x70. A number too large for 32 bits stops at 4294967295 before the cut, which is why
    // 99999999999 reads as -1.
    for (const auto& c : {
             Case{"0x0100", 256, 256, 0},
             Case{"0100", 64, 64, 64},
             Case{"abc", 0, 0, 0},
             Case{"12abc", 12, 12, 12},
             Case{"-1", -1, 0xFFFF, 0xFF},
             Case{"70000", 70000, 4464, 0x70},
             Case{"0x12345678", 0x12345678, 0x5678, 0x78},
             Case{"4294967295", -1, 0xFFFF, 0xFF},
             Case{"99999999999", -1, 0xFFFF, 0xFF},
             Case{"08", 0, 0, 0},
             Case{"0x", 0, 0, 0},
             Case{"+0X1f", 31, 31, 31},
         }) {
        const ProfileFile& file = holds(c.text);
        // No case expects 77, so a reader that returns true without storing anything is caught.
        std::int32_t i = 77;
        std::uint16_t w = 77;
        std::uint8_t b = 77;
        EXPECT_TRUE(prof_read_int(file, "s", "v", i)) << c.text;
        EXPECT_TRUE(prof_read_u16(file, "s", "v", w)) << c.text;
        EXPECT_TRUE(prof_read_u8(file, "s", "v", b)) << c.text;
        EXPECT_EQ(i, c.as_int) << c.text;
        EXPECT_EQ(w, c.as_u16) << c.text;
        EXPECT_EQ(b, c.as_u8) << c.text;
    }
}

TEST_F(ProfileValues, AMissingKeyOrAnEmptyValueIsNotAcceptedAndChangesNothing) {
    // A value of blanks only counts as empty, unlike "abc", which the number readers accept as 0.
    for (const std::string text : {"<missing>", "", "   "}) {
        const ProfileFile& file = holds(text);
        std::int32_t i = 5;
        std::uint16_t w = 5;
        std::uint8_t b = 5;
        float f = 5;
        std::string s = "keep";
        // The preset differs from {0, 0}, so a reader that clears its destination before it fails
        // would show up.
        switch_item item{1, 5};
        EXPECT_FALSE(prof_read_int(file, "s", "v", i));
        EXPECT_FALSE(prof_read_u16(file, "s", "v", w));
        EXPECT_FALSE(prof_read_u8(file, "s", "v", b));
        EXPECT_FALSE(prof_read_float(file, "s", "v", f));
        EXPECT_FALSE(prof_read_str(file, "s", "v", s, 20));
        EXPECT_FALSE(prof_read_switch(file, "s", "v", item));
        EXPECT_EQ(i, 5);
        EXPECT_EQ(w, 5);
        EXPECT_EQ(b, 5);
        EXPECT_EQ(f, 5.0f);
        EXPECT_EQ(s, "keep");
        EXPECT_EQ(item, (switch_item{1, 5}));
    }
}

TEST_F(ProfileValues, FloatReaderTakesDecimalTextWithPointOrComma) {
    DecimalCommaLocale locale;
    struct Case {
        std::string text;
        float value;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // 1e39 is above FLT_MAX (about 3.4e38) and becomes infinity; -1e400 is beyond even a double
    // and becomes -infinity. Text after the number is ignored, and text with no number is accepted
    // as 0.
    for (const auto& c :
         {Case{"1.5", 1.5f}, Case{"1,5", 1.5f}, Case{"-2.5e-3", -2.5e-3f}, Case{"7", 7.0f}, Case{"abc", 0.0f},
          Case{"3.25 mm", 3.25f}, Case{"1e39", inf}, Case{"-1e400", -inf}, Case{"+1.0000000149e-01", 0.1f}}) {
        const ProfileFile& file = holds(c.text);
        float f = 99;
        EXPECT_TRUE(prof_read_float(file, "s", "v", f)) << c.text;
        EXPECT_EQ(f, c.value) << c.text;
    }
}

TEST_F(ProfileValues, EveryFloatReadsBackBitForBit) {
    // Nine significant digits are enough to restore any finite float and the written form has
    // eleven. The list covers both zeros, the largest and smallest magnitudes, and 16777217, which
    // a float already rounds to 16777216.
    const float values[] = {0.0f,    -0.0f,  0.1f,         -1.0f / 3,   123456.789f, FLT_MAX,  -FLT_MAX,
                            FLT_MIN, 1e-45f, FLT_TRUE_MIN, 16777217.0f, 3.0e38f,     -7.5e-12f};
    for (float v : values) {
        ASSERT_TRUE(prof_write_float(file, "s", "v", v));
        float back = 99;
        ASSERT_TRUE(prof_read_float(file, "s", "v", back));
        // The bits are compared because 0.0f == -0.0f, so a lost sign would pass a plain
        // comparison.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(v)) << v;
    }
}

// The float form writes +inf, -inf, +nan and -nan; each reads back. A NaN
// keeps its sign; read over a NaN of the same sign it keeps the one held, so
// a payload that the text cannot carry survives an unedited file.
TEST_F(ProfileValues, InfinitiesAndNansReadBackAsWritten) {
    struct Case {
        std::uint32_t written;   // the float's bits
        const char* text;        // as the file holds it
        std::uint32_t held;      // the destination's bits before the read
        std::uint32_t expected;  // after it
    };
    // In the first four rows the destination holds 1.0, so the result comes from the text alone.
    // The later rows start from a NaN, where the held bits decide whether a payload stays.
    const Case cases[] = {
        {0x7F800000u, "+inf", 0x3F800000u, 0x7F800000u}, {0xFF800000u, "-inf", 0x3F800000u, 0xFF800000u},
        {0x7FC00000u, "+nan", 0x3F800000u, 0x7FC00000u}, {0xFFC00000u, "-nan", 0x3F800000u, 0xFFC00000u},
        {0x7FC01234u, "+nan", 0x7FC01234u, 0x7FC01234u},  // the payload held stays
        {0xFFA00001u, "-nan", 0xFFA00001u, 0xFFA00001u},  // a signalling NaN too
        {0x7FC01234u, "+nan", 0xFFC00000u, 0x7FC00000u},  // over a NaN of the other sign: the quiet one
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(prof_write_float(file, "s", "v", std::bit_cast<float>(c.written)));
        EXPECT_EQ(file.read("s", "v"), std::optional<std::string>(c.text));
        float back = std::bit_cast<float>(c.held);
        ASSERT_TRUE(prof_read_float(file, "s", "v", back));
        // A NaN never equals itself, so only the bits can be compared.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back), c.expected) << c.text;
    }
    // Other spellings, in upper or lower case, are read too. Only the kind and the sign are
    // checked here, not the payload given in "nan(0x5)".
    for (const char* text : {"INF", "Infinity", "-infinity", "nan(0x5)", "-NaN"}) {
        const ProfileFile& f = holds(text);
        float back = 0;
        ASSERT_TRUE(prof_read_float(f, "s", "v", back));
        EXPECT_TRUE(std::isinf(back) || std::isnan(back)) << text;
        EXPECT_EQ(std::signbit(back), text[0] == '-') << text;
    }
}

TEST_F(ProfileValues, StringReaderKeepsSizeMinusOneCharacters) {
    // A pointer rather than a reference, because it is moved to a second object further down, when
    // holds() destroys this one.
    const ProfileFile* file = &holds("abcdefghijklmnopqrstuvwxyz");
    std::string s;
    // The size counts the terminator, so 20 leaves room for 19 of the 26 letters, a to s.
    ASSERT_TRUE(prof_read_str(*file, "s", "v", s, 20));
    EXPECT_EQ(s, "abcdefghijklmnopqrs");
    ASSERT_TRUE(prof_read_str(*file, "s", "v", s, 256));
    EXPECT_EQ(s, "abcdefghijklmnopqrstuvwxyz");
    s = "keep";
    EXPECT_FALSE(prof_read_str(*file, "s", "v", s, 1));  // room for the terminator only
    EXPECT_EQ(s, "keep");
    file = &holds("\xC3\xA9\xF0\x9F\x98\x80z");  // one unit, two units, one unit
    // Room is counted in UTF-16 units, not bytes. Size 3 leaves two units: the first character
    // takes one, and the next needs two, so it is dropped whole instead of being split. Size 4
    // leaves three units, which fit both, and the z is left out.
    ASSERT_TRUE(prof_read_str(*file, "s", "v", s, 3));
    EXPECT_EQ(s, "\xC3\xA9");
    ASSERT_TRUE(prof_read_str(*file, "s", "v", s, 4));
    EXPECT_EQ(s, "\xC3\xA9\xF0\x9F\x98\x80");
}

TEST_F(ProfileValues, SwitchReaderWantsALowerCaseWordACommaAndANumber) {
    struct Case {
        std::string text;
        bool accepted;
        switch_item item;
    };
    // No accepted row yields 99, so a refused line that still stored its number would be noticed.
    const switch_item unchanged{1, 99};
    // Any accepted word other than "enable" means off, so "on,300" gives {0, 300}. Two rows reach
    // 4294967295 by different ways: -1 wraps round, while 4294967296 is too large and stops at the
    // maximum.
    for (const auto& c : {
             Case{"enable,12", true, {1, 12}},
             Case{"disable,1", true, {0, 1}},
             Case{"on,300", true, {0, 300}},
             Case{"enable, 7", true, {1, 7}},  // the number may follow blanks
             Case{"enable,12xyz", true, {1, 12}},
             Case{"enable,-1", true, {1, 4294967295u}},
             Case{"enable,4294967296", true, {1, 4294967295u}},
             Case{"abcdefghijklmno,3", true, {0, 3}},       // 15 letters
             Case{"enableenableenab,3", false, unchanged},  // 16 letters never count, not even as "enable"
             Case{"Enable,5", false, unchanged},
             Case{"enable", false, unchanged},
             Case{"enable,", false, unchanged},
             Case{"enable,abc", false, unchanged},
             Case{",5", false, unchanged},
             Case{"enable ,5", false, unchanged},
             Case{"en-able,5", false, unchanged},
             Case{"12", false, unchanged},
         }) {
        const ProfileFile& file = holds(c.text);
        switch_item item = unchanged;
        // The result and the item are checked separately, since a refused line must also leave the
        // item as it was.
        EXPECT_EQ(prof_read_switch(file, "s", "v", item), c.accepted) << c.text;
        EXPECT_EQ(item, c.item) << c.text;
    }
}

}  // namespace
}  // namespace kiv::test
