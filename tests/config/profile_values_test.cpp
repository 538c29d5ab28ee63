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
#include "platform/path_text.hpp"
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

// A number is taken only as written: one the field would hold as another
// value (cut to its width, wrapped, read as 0 or as its first digits, read as
// octal) is refused and the destination keeps its value.
TEST_F(ProfileValues, UnsignedReaderTakesOnlyWhatTheFieldHoldsAsWritten) {
    struct Case {
        std::string text;
        std::uint32_t max;
        std::optional<std::uint32_t> taken;  // nullopt: refused
    };
    for (const auto& c : {
             Case{"0x0100", 0xFFFF, 256},
             Case{"+0X1f", 0xFF, 31},
             Case{"65535", 0xFFFF, 65535},
             Case{"0xffffffff", 0xFFFFFFFF, 0xFFFFFFFF},
             Case{"0", 0xFF, 0},
             Case{"0x00", 0xFF, 0},
             Case{"70000", 0xFFFF, std::nullopt},
             Case{"256", 0xFF, std::nullopt},
             Case{"-1", 0xFFFF, std::nullopt},
             Case{"99999999999", 0xFFFFFFFF, std::nullopt},
             Case{"abc", 0xFFFF, std::nullopt},
             Case{"12abc", 0xFFFF, std::nullopt},
             Case{"3x0", 0xFFFF, std::nullopt},
             Case{"0100", 0xFFFF, std::nullopt},  // C reads it as octal 64
             Case{"08", 0xFFFF, std::nullopt},
             Case{"0x", 0xFFFF, std::nullopt},
             Case{"1.5", 0xFFFF, std::nullopt},
         }) {
        const ProfileFile& file = holds(c.text);
        FileValueReport report;
        std::uint32_t v = 77;
        const KeyRead read = prof_read_uint(file, "s", "v", c.max, v, report);
        EXPECT_EQ(read, c.taken ? KeyRead::taken : KeyRead::refused) << c.text;
        EXPECT_EQ(v, c.taken.value_or(77)) << c.text;
        EXPECT_EQ(report.refused(), !c.taken) << c.text;
    }
}

TEST_F(ProfileValues, ARefusalNamesTheFileTheLineTheKeyTheValueAndWhatTheKeyTakes) {
    dir.write("model_config.ini", "[model configuration]\r\nvid=0x1209\r\nresolutionX = 70000\r\n");
    const ProfileFile file(path);
    FileValueReport report;
    std::uint32_t v = 0;
    ASSERT_EQ(prof_read_uint(file, "model configuration", "resolutionX", 0xFFFF, v, report),
              KeyRead::refused);
    ASSERT_EQ(report.refusals().size(), 1u);
    EXPECT_EQ(report.refusals()[0],
              platform::path_text(path) +
                  ", line 3: [model configuration] resolutionX=70000 is not taken: resolutionX takes a whole "
                  "number from 0 to 65535, decimal or 0x hex.");
    EXPECT_EQ(report.refusal_summary(), report.refusals()[0] + " Nothing was written to the module.");
}

TEST_F(ProfileValues, AMissingKeyOrAnEmptyValueIsNotAcceptedAndChangesNothing) {
    for (const std::string text : {"<missing>", "", "   "}) {
        const ProfileFile& file = holds(text);
        FileValueReport report;
        std::uint32_t u = 5;
        float f = 5;
        std::string s = "keep";
        switch_item item{1, 5};
        EXPECT_EQ(prof_read_uint(file, "s", "v", 0xFFFF, u, report), KeyRead::missing);
        EXPECT_EQ(prof_read_float(file, "s", "v", f, report), KeyRead::missing);
        EXPECT_EQ(prof_read_str(file, "s", "v", s, 20, TextTooLong::refused, report), KeyRead::missing);
        EXPECT_EQ(prof_read_switch(file, "s", "v", setting_rule(255), item, report), KeyRead::missing);
        EXPECT_EQ(u, 5u);
        EXPECT_EQ(f, 5.0f);
        EXPECT_EQ(s, "keep");
        EXPECT_EQ(item, (switch_item{1, 5}));
        EXPECT_FALSE(report.refused());
    }
}

TEST_F(ProfileValues, FloatReaderTakesDecimalTextWithPointOrComma) {
    DecimalCommaLocale locale;
    struct Case {
        std::string text;
        std::optional<float> value;  // nullopt: refused
    };
    for (const auto& c : {Case{"1.5", 1.5f}, Case{"1,5", 1.5f}, Case{"-2.5e-3", -2.5e-3f}, Case{"7", 7.0f},
                          Case{"+1.0000000149e-01", 0.1f}, Case{"3.4e38", 3.4e38f}, Case{"abc", std::nullopt},
                          Case{"3.25 mm", std::nullopt}, Case{"1e39", std::nullopt},
                          Case{"-1e400", std::nullopt}, Case{"1.5.2", std::nullopt}}) {
        const ProfileFile& file = holds(c.text);
        FileValueReport report;
        float f = 99;
        EXPECT_EQ(prof_read_float(file, "s", "v", f, report), c.value ? KeyRead::taken : KeyRead::refused)
            << c.text;
        EXPECT_EQ(f, c.value.value_or(99)) << c.text;
    }
}

TEST_F(ProfileValues, EveryFloatReadsBackBitForBit) {
    const float values[] = {0.0f,    -0.0f,  0.1f,         -1.0f / 3,   123456.789f, FLT_MAX,  -FLT_MAX,
                            FLT_MIN, 1e-45f, FLT_TRUE_MIN, 16777217.0f, 3.0e38f,     -7.5e-12f};
    FileValueReport report;
    for (float v : values) {
        ASSERT_TRUE(prof_write_float(file, "s", "v", v));
        float back = 99;
        ASSERT_EQ(prof_read_float(file, "s", "v", back, report), KeyRead::taken);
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
        FileValueReport report;
        ASSERT_EQ(prof_read_float(file, "s", "v", back, report), KeyRead::taken);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back), c.expected) << c.text;
    }
    for (const char* text : {"INF", "Infinity", "-infinity", "nan(0x5)", "-NaN"}) {
        const ProfileFile& f = holds(text);
        float back = 0;
        FileValueReport report;
        ASSERT_EQ(prof_read_float(f, "s", "v", back, report), KeyRead::taken);
        EXPECT_TRUE(std::isinf(back) || std::isnan(back)) << text;
        EXPECT_EQ(std::signbit(back), text[0] == '-') << text;
    }
}

// A text longer than its field is refused, or cut with a warning naming both
// lengths, as the caller chooses; one that fits is taken whole.
TEST_F(ProfileValues, StringReaderRefusesOrCutsATextLongerThanItsField) {
    const ProfileFile* file = &holds("abcdefghijklmnopqrstuvwxyz");
    FileValueReport report;
    std::string s = "keep";
    EXPECT_EQ(prof_read_str(*file, "s", "v", s, 20, TextTooLong::refused, report), KeyRead::refused);
    EXPECT_EQ(s, "keep");
    ASSERT_EQ(report.refusals().size(), 1u);
    EXPECT_NE(
        report.refusals()[0].find("[s] v=abcdefghijklmnopqrstuvwxyz has 26 characters, more than the 19 its "
                                  "field holds"),
        std::string::npos)
        << report.refusals()[0];
    EXPECT_EQ(prof_read_str(*file, "s", "v", s, 20, TextTooLong::cut, report), KeyRead::taken);
    EXPECT_EQ(s, "abcdefghijklmnopqrs");
    ASSERT_EQ(report.warnings().size(), 1u);
    EXPECT_NE(
        report.warnings()[0].find("has 26 characters, more than the 19 its field holds: it is written cut to "
                                  "\"abcdefghijklmnopqrs\"."),
        std::string::npos)
        << report.warnings()[0];
    EXPECT_EQ(prof_read_str(*file, "s", "v", s, 27, TextTooLong::refused, report), KeyRead::taken);
    EXPECT_EQ(s, "abcdefghijklmnopqrstuvwxyz");
    s = "keep";
    EXPECT_EQ(prof_read_str(*file, "s", "v", s, 1, TextTooLong::cut, report),
              KeyRead::missing);  // terminator only
    EXPECT_EQ(s, "keep");
    file = &holds("\xC3\xA9\xF0\x9F\x98\x80z");  // one unit, two units, one unit
    EXPECT_EQ(prof_read_str(*file, "s", "v", s, 5, TextTooLong::refused, report), KeyRead::taken);
    EXPECT_EQ(s, "\xC3\xA9\xF0\x9F\x98\x80z");
    EXPECT_EQ(prof_read_str(*file, "s", "v", s, 3, TextTooLong::cut, report), KeyRead::taken);
    EXPECT_EQ(s, "\xC3\xA9");  // a character outside the basic plane is not split
}

TEST_F(ProfileValues, SwitchReaderTakesEnableOrDisableAndANumberTheSettingTakes) {
    struct Case {
        std::string text;
        std::optional<switch_item> item;  // nullopt: refused
    };
    const switch_item unchanged{1, 99};
    for (const auto& c : std::initializer_list<Case>{
             {"enable,12", switch_item{1, 12}},
             {"disable,1", switch_item{0, 1}},
             {"enable, 7", switch_item{1, 7}},  // the number may follow blanks
             {"enable,+7", switch_item{1, 7}},
             {"disable,0255", switch_item{0, 255}},  // %u is decimal: no octal here
             {"enabel,360", std::nullopt},           // would read as disabled
             {"on,300", std::nullopt},
             {"Enable,5", std::nullopt},
             {"enableenableenab,3", std::nullopt},
             {"enable,256", std::nullopt},
             {"enable,12xyz", std::nullopt},
             {"enable,-1", std::nullopt},
             {"enable,0x10", std::nullopt},
             {"enable", std::nullopt},
             {"enable,", std::nullopt},
             {"enable ,5", std::nullopt},
             {",5", std::nullopt},
             {"12", std::nullopt},
         }) {
        const ProfileFile& file = holds(c.text);
        FileValueReport report;
        switch_item item = unchanged;
        EXPECT_EQ(prof_read_switch(file, "s", "v", setting_rule(255), item, report),
                  c.item ? KeyRead::taken : KeyRead::refused)
            << c.text;
        EXPECT_EQ(item, c.item.value_or(unchanged)) << c.text;
    }
    // A setting of a few sizes takes those alone.
    static constexpr std::uint32_t kSizes[] = {1, 3, 5};
    for (const auto& [text, taken] :
         {std::pair{"enable,3", true}, {"enable,2", false}, {"disable,5", true}}) {
        const ProfileFile& file = holds(text);
        FileValueReport report;
        switch_item item = unchanged;
        EXPECT_EQ(prof_read_switch(file, "s", "v", setting_rule(kSizes), item, report) == KeyRead::taken,
                  taken)
            << text;
        if (!taken) {
            EXPECT_NE(report.refusals().at(0).find("takes enable,N or disable,N with N 1, 3 or 5."),
                      std::string::npos)
                << report.refusals().at(0);
        }
    }
}

}  // namespace
}  // namespace kiv::test
