// The text form of a version 6 calibration record: the file's lines byte for
// byte, what the reader takes from them, its warnings and how it treats text
// that is not what the writer wrote.
#include "config/cali_txt.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "cali_test_support.hpp"
#include "codec/bytes.hpp"
#include "config/record_fields.hpp"
#include "config/sensor_dsp.hpp"
#include "image_test_support.hpp"
#include "kivtool_program_run.hpp"
#include "number_locale.hpp"

namespace kiv {
namespace {

// The version 6 record used throughout these tests. Its layout shows in the offsets they use:
// table A at 4, the two cameras' values at 500 and 512, the register count at 1324, the entries
// from 1328, nine floats from 1840 and the end at 1876.
kiv_cali_info work_v6() {
    kiv_cali_info work{};
    EXPECT_TRUE(cali_info_to_work(work, test::sample_cali_record(6)));
    return work;
}

// A working record whose register list holds `entries` under the count `count`.
kiv_cali_info with_registers(std::uint32_t count, std::size_t entries) {
    // The count and the filled entries are set apart, so a record can claim more entries than it
    // can hold. Entry m carries register number m, which lets a test tell which entry a line came
    // from. Entries past the filled ones get a first byte of 0 but keep the other three.
    kiv_cali_info work = work_v6();
    codec::put_u32le(work, 1324, count);
    for (std::size_t m = 0; m < 128; ++m)
        sensor_reg_entry{static_cast<std::uint8_t>(m < entries ? 0x21 : 0), static_cast<std::uint8_t>(m),
                         0x5A, 0x0F}
            .write(work, 1328 + 4 * m);
    return work;
}

TEST(CaliTxt, WritesEveryGroupOfValuesOnItsLine) {
    const std::vector<std::string> lines = test::crlf_lines(cali_txt_text(work_v6()));
    // The 170 fixed lines are 31 for each of tables B and A, three of camera values, 100 for the
    // long table, three of floats, the count and the closing line. The sample adds nine register
    // entries.
    ASSERT_EQ(lines.size(), 170u + 9u);
    EXPECT_EQ(lines[0], "0, 640.000000, -7.500000");  // table B first
    EXPECT_EQ(lines[30], "30, 40.468750, 26.250000");
    EXPECT_EQ(lines[31], "0, 12.500000, -3.250000");  // then table A
    EXPECT_EQ(lines[62], "-123 456 789 -1011");       // values A and B of both cameras
    EXPECT_EQ(lines[63], "200 17 40 35 600 610");     // D, D, L, L, R, R
    EXPECT_EQ(lines[64], "40000 1234");               // value C unsigned
    EXPECT_EQ(lines[65], "0, -320.000000, 0.000000");
    EXPECT_EQ(lines[164], "99, 323.500000, 153.140625");
    EXPECT_EQ(lines[165], "1.500000, -0.250000, 3.000000");
    EXPECT_EQ(lines[167], "0.000000, 0.015625, 1.000000");
    EXPECT_EQ(lines[168], "9");
    EXPECT_EQ(lines[169], "1 0 0x07 0x28 0xff");
    EXPECT_EQ(lines[174], "2 2 0x44 0x07 0x0f");  // disabled, camera 1, kind 2
    EXPECT_EQ(lines[176], "7 2 0x45 0x1f 0x1f");  // camera 3
    EXPECT_EQ(lines[177], "1 1 0x30 0x80 0xff");
    EXPECT_EQ(lines[178], "888 888");
}

TEST(CaliTxt, HasOneLinePerRegisterEntryUpTo128) {
    struct Case {
        std::uint32_t count;
        std::size_t lines;
        const char* count_line;
    };
    // The total is 170 plus the entries written. A count of 200 is cut to 128 both in the count
    // line and in the entries that follow, and 0x10005 is written as 5, so its upper half plays no
    // part.
    const Case cases[] = {
        {3, 173, "3"}, {0, 170, "0"}, {128, 298, "128"}, {200, 298, "128"}, {0x10005, 175, "5"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = test::crlf_lines(cali_txt_text(with_registers(c.count, 128)));
        ASSERT_EQ(lines.size(), c.lines) << c.count;
        EXPECT_EQ(lines[168], c.count_line) << c.count;
        EXPECT_EQ(lines.back(), "888 888") << c.count;
        // With a count of 0 the line before the closing one is the count itself, so there is no
        // entry to check.
        if (c.lines > 170) {
            char last[48];
            // The last entry's register number is the entry count less one: 173 lines hold 3
            // entries, and 173 - 171 = 2 gives "1 2 0x02 0x5a 0x0f".
            std::snprintf(last, sizeof last, "1 2 0x%02zx 0x5a 0x0f", c.lines - 171);
            EXPECT_EQ(lines[lines.size() - 2], last) << c.count;
        }
    }
}

TEST(CaliTxt, WritesADecimalPointWhateverTheLocale) {
    test::DecimalCommaLocale locale;
    // printf takes its decimal separator from the locale, so the test means something only while a
    // comma locale is in force. Where none can be set, it is skipped rather than passed.
    if (!locale.active()) GTEST_SKIP() << locale.why_not();
    const std::vector<std::string> lines = test::crlf_lines(cali_txt_text(work_v6()));
    EXPECT_EQ(lines[0], "0, 640.000000, -7.500000");
    EXPECT_EQ(lines[165], "1.500000, -0.250000, 3.000000");
}

// These tests read text over a copy of one module's record, because the result depends on both:
// the head and some exact floats come from the record, the rest from the text.
class CaliTxtRead : public ::testing::Test {
protected:
    // Reads `text` into a working record that holds the module's record.
    kiv_cali_info read(const std::string& text) {
        kiv_cali_info work = module;
        // The result is dropped here. Tests that expect a refusal call cali_txt_read_text
        // themselves.
        cali_txt_read_text(work, text);
        return work;
    }
    const kiv_cali_info module = work_v6();
    test::LogCapture log;
};

TEST_F(CaliTxtRead, ReadsBackWhatTheWriterWrote) {
    EXPECT_EQ(read(cali_txt_text(module)), module);
    EXPECT_EQ(log.text(), "");
}

TEST_F(CaliTxtRead, KeepsTheHeadAndWhatLiesBehindTheRecord) {
    // The head's spare byte and the bytes from 1876 on get a pattern that the text cannot carry,
    // so finding it afterwards proves that the reader left them alone.
    kiv_cali_info odd = module;
    odd[3] = 0x5A;
    for (std::size_t i = 1876; i < odd.size(); ++i) odd[i] = static_cast<std::uint8_t>(i);
    kiv_cali_info work = odd;
    cali_txt_read_text(work, cali_txt_text(module));
    // The length and the version are those of the version 6 record; the text has no line for
    // either.
    EXPECT_EQ(codec::get_u16le(work, 0), 1876);
    EXPECT_EQ(work[2], 6);
    EXPECT_EQ(work[3], 0x5A);
    EXPECT_TRUE(std::equal(work.begin() + 1876, work.end(), odd.begin() + 1876));
}

// The edited text is read over the unedited module, whose floats differ, so the file's rounded
// numbers are taken. Reading it over the record it came from would keep the exact bits instead.
TEST_F(CaliTxtRead, RoundsFloatsToSixDecimals) {
    kiv_cali_info edited = module;
    put_f32le(edited, 4, 1.0000004f);
    put_f32le(edited, 1840, 0.1f);
    put_f32le(edited, 1844, -123.4567891f);
    const kiv_cali_info back = read(cali_txt_text(edited));
    EXPECT_EQ(get_f32le(back, 4), 1.0f);
    EXPECT_EQ(get_f32le(back, 1840), 0.1f);
    EXPECT_EQ(get_f32le(back, 1844), -123.456787f);  // the float nearest -123.456789
}

// Six decimals cannot carry every float: a value the file gives as the
// writer wrote the module's one keeps the module's exact bits, so a file from
// Get changes nothing; an edited value is taken as read.
TEST_F(CaliTxtRead, AValueLeftAsWrittenKeepsTheModulesExactFloat) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::size_t at;
        std::uint32_t held;  // the module's float bits
        const char* line_from;
        const char* line_to;     // nullptr: the file as written
        std::uint32_t expected;  // the bits afterwards
    };
    // Most cases read the file back unedited. In the edited ones, 1.000001 lies about 8.4 float
    // steps above 1 and so becomes 0x3F800008. A NaN whose sign is changed in the text no longer
    // matches what the writer gave for the module, so it is read as the plain NaN of that sign.
    const Case cases[] = {
        {4, 0x3F800003u, nullptr, nullptr, 0x3F800003u},     // 1.0000004 written as 1.000000
        {1840, 0x3DCCCCCDu, nullptr, nullptr, 0x3DCCCCCDu},  // 0.1
        {1844, 0x2EDBE6FFu, nullptr, nullptr, 0x2EDBE6FFu},  // 1e-10 written as 0.000000
        {1848, std::bit_cast<std::uint32_t>(inf), nullptr, nullptr, 0x7F800000u},
        {1852, 0xFF800000u, nullptr, nullptr, 0xFF800000u},  // -inf
        {1856, 0x7FC00000u, nullptr, nullptr, 0x7FC00000u},  // nan
        {1860, 0xFFC00000u, nullptr, nullptr, 0xFFC00000u},  // -nan
        {1864, 0x7FA00001u, nullptr, nullptr, 0x7FA00001u},  // a signalling NaN with a payload
        // Edited: the file's value.
        {4, 0x3F800003u, "0, 1.000000, -3.250000", "0, 1.000001, -3.250000", 0x3F800008u},
        {1856, 0x7FC00000u, "0.125000, nan, -2.000000", "0.125000, -nan, -2.000000", 0xFFC00000u},
        {1856, 0x7FC00000u, "0.125000, nan, -2.000000", "0.125000, inf, -2.000000", 0x7F800000u},
    };
    for (const Case& c : cases) {
        kiv_cali_info held = module;
        // Raw bits are stored because going through a float could quieten the signalling NaN.
        codec::put_u32le(held, c.at, c.held);
        std::string text = cali_txt_text(held);
        if (c.line_from) {
            const std::size_t at = text.find(c.line_from);
            ASSERT_NE(at, std::string::npos) << c.line_from;
            text.replace(at, std::string(c.line_from).size(), c.line_to);
        }
        kiv_cali_info work = held;
        cali_txt_read_text(work, text);
        EXPECT_EQ(codec::get_u32le(work, c.at), c.expected) << c.at << " " << (c.line_to ? c.line_to : "");
        // With the one value put back, the whole records can be compared, which catches a change
        // to a neighbouring field.
        codec::put_u32le(work, c.at, c.held);
        EXPECT_EQ(work, held) << c.at;  // nothing else changed
    }
}

TEST_F(CaliTxtRead, TakesHandEditedSpacingAndADecimalComma) {
    std::string text = cali_txt_text(module);
    const std::string spaced = "0, 640.000000, -7.500000\r\n";
    // Searching backwards from position 0 can match only at the very start. The loop below
    // replaces that many characters there, so the first line must be exactly this one.
    ASSERT_EQ(text.rfind(spaced, 0), 0u);
    const kiv_cali_info expected = read(text);
    // The flag says whether the result must equal the normal reading. The second form mixes
    // decimal commas with separating commas and ends in a bare line feed, and still reads the
    // same.
    const std::pair<std::string, bool> firsts[] = {
        {"0,640,-7.5\r\n", true},
        {"0, 640,000000, -7,500000\n", true},
        {"  0 ,640.0,-7.5\r\n", false},  // a blank before the comma ends the match: the rest shifts
    };
    for (const auto& [first, same] : firsts) {
        std::string edited = text;
        edited.replace(0, spaced.size(), first);
        EXPECT_EQ(read(edited) == expected, same) << first;
    }
    // The whole file from a system whose decimal separator is a comma.
    std::string commas = text;
    // A full stop is changed only after a digit, and i starts at 1 because the character before it
    // is looked at.
    for (std::size_t i = 1; i + 1 < commas.size(); ++i)
        if (commas[i] == '.' && std::isdigit(static_cast<unsigned char>(commas[i - 1]))) commas[i] = ',';
    EXPECT_EQ(read(commas), expected);
    // Other character sets of the same text.
    EXPECT_EQ(read("\xEF\xBB\xBF" + text), expected);
    // FF FE is the byte order mark of little-endian UTF-16. The text is plain ASCII, so each
    // character becomes itself followed by a zero byte. The braces build a string of two
    // characters; appending the literal "\0" would add nothing.
    std::string utf16 = "\xFF\xFE";
    for (char ch : text) utf16 += std::string{ch, '\0'};
    EXPECT_EQ(read(utf16), expected);
}

TEST_F(CaliTxtRead, WarnsOfBoundariesOutsideTheSensorsLine) {
    struct Case {
        const char* line;  // D, D, L-boundaries, R-boundaries
        const char* warnings;
        std::uint16_t l0, r1;
    };
    // The cases sit on both sides of the limits: 3 passes and 2 warns on the left, 644 passes and
    // 645 warns on the right. The numbers run D, D, L, L, R, R with the left camera first in each
    // pair, so "0" in the fourth place is the right camera's L-boundary.
    const Case cases[] = {
        {"1 2 3 3 644 644", "", 3, 644},
        {"1 2 2 3 644 644", "Please confirm \"Left cam L-boundary\" value.\r\n", 2, 644},
        {"1 2 3 0 644 645",
         "Please confirm \"Right cam L-boundary\" value.\r\n"
         "Please confirm \"Right cam R-boundary\" value.\r\n",
         3, 645},
        {"1 2 3 3 65535 644", "Please confirm \"Left cam R-boundary\" value.\r\n", 3, 644},
    };
    const std::string text = cali_txt_text(module);
    const std::string six = "200 17 40 35 600 610";
    for (const Case& c : cases) {
        std::string edited = text;
        edited.replace(edited.find(six), six.size(), c.line);
        // Earlier cases log warnings as well, so without this the exact comparison would see them
        // too.
        log.clear();
        const kiv_cali_info got = read(edited);
        EXPECT_EQ(log.text(), c.warnings) << c.line;
        // A warning does not stop the value: 2 and 645 are stored just as they were read. Each
        // camera has its own 12-byte block, at 500 and 512, with L at 4, R at 6 and D at 10.
        EXPECT_EQ(codec::get_u16le(got, 500 + 4), c.l0) << c.line;
        EXPECT_EQ(codec::get_u16le(got, 512 + 6), c.r1) << c.line;
        EXPECT_EQ(got[500 + 10], 1) << c.line;
        EXPECT_EQ(got[512 + 10], 2) << c.line;
    }
}

TEST_F(CaliTxtRead, ReadsAllOf128RegisterEntries) {
    // The greatest count fills the list completely: 128 entries of four bytes run from 1328 to
    // 1839, right up to the floats at 1840.
    const kiv_cali_info big = with_registers(128, 128);
    const kiv_cali_info got = read(cali_txt_text(big));
    EXPECT_EQ(codec::get_u32le(got, 1324), 128u);
    EXPECT_TRUE(std::equal(got.begin() + 1328, got.begin() + 1840, big.begin() + 1328));
}

// A value its field would hold as another is refused: the reading fails, the
// record stays as the module holds it, and the refusal names the file, the
// line, the value and what it takes.
TEST_F(CaliTxtRead, AValueItsFieldCannotHoldAsWrittenIsRefused) {
    const std::string text = cali_txt_text(with_registers(1, 1));
    // The starting record is what the unedited text gives, so "nothing changed" can be checked
    // against a record that agrees with the file except for the value under test.
    const kiv_cali_info held = [&] {
        kiv_cali_info w = module;
        EXPECT_TRUE(cali_txt_read_text(w, text));
        return w;
    }();
    struct Case {
        std::string from, to;  // the text replaced
        std::size_t line;
        std::string name, takes;
    };
    const std::string six = "200 17 40 35 600 610";
    const Case cases[] = {
        {six, "200 17 -1 35 600 610", 64, "cam0_l_boundary", "a whole number from 0 to 65535"},
        {six, "200 17 40 35 600 65536", 64, "cam1_r_boundary", "a whole number from 0 to 65535"},
        {six, "256 17 40 35 600 610", 64, "cam0_value_d", "a whole number from 0 to 255"},
        {"\r\n1\r\n1 2 0x00", "\r\n200\r\n1 2 0x00", 169, "register_count", "a whole number from 0 to 128"},
        {"1 2 0x00 0x5a 0x0f", "17 2 0x00 0x5a 0x0f", 170, "register[0] enable and camera",
         "a whole number from 0 to 15"},
        {"0, 640.000000", "0, 1e39", 1, "table_b[0].x", ""},
    };
    for (const Case& c : cases) {
        std::string edited = text;
        ASSERT_NE(edited.find(c.from), std::string::npos) << c.from;
        edited.replace(edited.find(c.from), c.from.size(), c.to);
        kiv_cali_info work = held;
        FileValueReport report;
        // The text is passed in directly, so this name serves only to label the refusals.
        EXPECT_FALSE(cali_txt_read_text(work, edited, "cali_info.txt", &report)) << c.to;
        EXPECT_EQ(work, held) << c.to;
        // A count above the entries there reads the closing line as entries too: the first refusal is the
        // count's.
        ASSERT_GE(report.refusals().size(), 1u) << c.to;
        // Only the first refusal is compared, since one bad count can cause others after it.
        const std::string& why = report.refusals()[0];
        EXPECT_TRUE(why.starts_with("cali_info.txt, line " + std::to_string(c.line) + ": the value \""))
            << why;
        EXPECT_NE(why.find("\" (" + c.name + ") is not taken: " + c.name + " takes " + c.takes),
                  std::string::npos)
            << why;
    }
    // Values A and B are signed: -32768 is taken, 32768 is not.
    const auto with_line_63 = [&](const std::string& line) {
        std::vector<std::string> lines = test::crlf_lines(text);
        lines[62] = line;
        std::string joined;
        for (const std::string& l : lines) joined += l + "\r\n";
        return joined;
    };
    kiv_cali_info work = held;
    EXPECT_TRUE(cali_txt_read_text(work, with_line_63("-32768 32767 0 1")));
    // The first number of the line is camera 0's value A, stored as a signed 16-bit number at 500.
    // The next read must refuse 32768, one above the greatest such number.
    EXPECT_EQ(codec::get_i16le(work, 500), -32768);
    FileValueReport report;
    EXPECT_FALSE(cali_txt_read_text(work, with_line_63("32768 0 0 1"), "c.txt", &report));
    ASSERT_EQ(report.refusals().size(), 1u);
    EXPECT_NE(report.refusals()[0].find(
                  "(cam0_value_a) is not taken: cam0_value_a takes a whole number from -32768 to "
                  "32767."),
              std::string::npos)
        << report.refusals()[0];
}

TEST_F(CaliTxtRead, BuildsEachRegisterEntryFromItsFiveNumbers) {
    std::string text = cali_txt_text(with_registers(1, 1));
    const std::string entry = "1 2 0x00 0x5a 0x0f";
    // Mixed case and a single hex digit are accepted. The first two numbers share a byte, the
    // second in its upper half: 2 * 16 + 1 = 0x21.
    text.replace(text.find(entry), entry.size(), "1 2 0x07 0xFF 0x3");
    const kiv_cali_info got = read(text);
    EXPECT_EQ(sensor_reg_entry::read(got, 1328), (sensor_reg_entry{0x21, 0x07, 0xFF, 0x03}));
    // The module's own list has nine entries, but the text gives one, so the second entry must be
    // cleared rather than left over from the module.
    EXPECT_EQ(sensor_reg_entry::read(got, 1332), sensor_reg_entry{});
}

TEST_F(CaliTxtRead, TextThatIsNoTextFormGivesZerosAndKeepsTheHead) {
    // The string of two zero bytes needs its length given, because building it from the literal
    // alone would stop at the first zero and repeat the empty case.
    for (const std::string& text :
         {std::string("[calibration]\r\nlength=8192\r\n"), std::string(), std::string("\0\0", 2)}) {
        log.clear();
        const kiv_cali_info got = read(text);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + 4, module.begin()));
        // Unlike a missing key in the INI form, missing numbers here do not fall back to the
        // module: everything after the four head bytes up to the record's end becomes 0.
        EXPECT_TRUE(std::all_of(got.begin() + 4, got.begin() + 1876, [](std::uint8_t b) { return b == 0; }));
        EXPECT_NE(log.text().find("Left cam L-boundary"), std::string::npos);  // 0 is below 3
    }
}

TEST(CaliTxtFile, WritesThroughTheOutputWriterAndReadsItBack) {
    test::LogCapture log;
    const test::ScratchDir dir("cali-txt");
    const auto path = dir.path() / "cali_info.txt";
    const kiv_cali_info module = work_v6();
    ASSERT_TRUE(cali_txt_write(path, module));
    // The file must hold exactly what cali_txt_text returns, so the tests on that text hold for
    // files too.
    EXPECT_EQ(test::read_text_file(path), cali_txt_text(module));
    kiv_cali_info work = module;
    int boxes = 0;
    // The handler only counts its calls, and a successful read must make none.
    EXPECT_TRUE(cali_txt_read(work, path, [&](std::string_view, std::string_view) { ++boxes; }));
    EXPECT_EQ(work, module);
    EXPECT_EQ(boxes, 0);
    // A folder of that name can be neither written nor read.
    EXPECT_FALSE(cali_txt_write(dir.path(), module));
    // The write to a folder leaves its reason in the log, which is the only sign of it beyond the
    // false result.
    EXPECT_NE(log.text().find("it is a directory"), std::string::npos);
}

TEST(CaliTxtFile, AFileThatCannotBeOpenedShowsTheFileErrorBox) {
    const test::ScratchDir dir("cali-txt-missing");
    const kiv_cali_info module = work_v6();
    // A missing file and a folder in place of a file both count as files that cannot be opened.
    for (const auto& path : {dir.path() / "missing.txt", dir.path()}) {
        kiv_cali_info work = module;
        std::vector<std::pair<std::string, std::string>> boxes;
        EXPECT_FALSE(cali_txt_read(work, path, [&](std::string_view text, std::string_view caption) {
            boxes.emplace_back(text, caption);
        }));
        // Exactly one box is expected, with the message first and the caption second, the order in
        // which the handler receives them.
        EXPECT_EQ(
            boxes,
            (std::vector<std::pair<std::string, std::string>>{{"Please confirm file again", "File Error"}}));
        EXPECT_EQ(work, module);
    }
}

}  // namespace
}  // namespace kiv
