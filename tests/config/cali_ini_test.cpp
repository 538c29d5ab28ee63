// The INI form of a version 10 calibration record: the keys in their order
// and forms, what each reader takes back, the warnings of missing keys, and
// the version 9 reader's own keys.
#include "config/cali_ini.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cali_test_support.hpp"
#include "codec/bytes.hpp"
#include "config/cali_regs.hpp"
#include "config/record_fields.hpp"
#include "config/sensor_dsp.hpp"
#include "image_test_support.hpp"
#include "kivtool_program_run.hpp"
#include "platform/path_text.hpp"

namespace kiv {
namespace {

// The formats take one to three numbers, and printf ignores arguments beyond those a format uses,
// so the zero defaults for b and c never show. key("post_cali%u_%u%u", 1, 2, 3) gives
// post_cali1_23.
std::string key(const char* format, unsigned a, unsigned b = 0, unsigned c = 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, a, b, c);
    return buf;
}

// The 61 keys in the order the form gives them.
std::vector<std::string> expected_keys() {
    // The count adds up as 3 head keys, 6 * 3 = 18 per-camera numbers, 2 * 3 * 3 = 18 matrix
    // elements, 7 * 3 = 21 register settings and the profile: 61.
    std::vector<std::string> keys = {"length", "version", "nf_cam"};
    // The field is the outer loop and the camera the inner one, so cam0, cam1 and cam2 of one
    // field stand together before the next field starts. Swapping the loops would give the same
    // keys in the wrong order.
    for (const char* f : {"cam%u_middle_b_l", "cam%u_middle_b_r", "cam%u_reflect_b_l", "cam%u_reflect_b_r",
                          "cam%u_light_avg", "cam%u_exposure_us"})
        for (unsigned c = 0; c < 3; ++c) keys.push_back(key(f, c));
    // Matrices count from 0, but rows and columns count from 1. Element i, j, k lies at 383 + 36 *
    // i + 12 * (j - 1) + 4 * (k - 1) in the record, an offset the edit cases further down spell
    // out by hand.
    for (unsigned i = 0; i < 2; ++i)
        for (unsigned j = 1; j <= 3; ++j)
            for (unsigned k = 1; k <= 3; ++k) keys.push_back(key("post_cali%u_%u%u", i, j, k));
    for (const char* f : {"cam%u_bound_l", "cam%u_bound_r", "cam%u_global_gain", "cam%u_color_gain",
                          "cam%u_front_gain", "cam%u_ggh", "cam%u_cgh"})
        for (unsigned c = 0; c < 3; ++c) keys.push_back(key(f, c));
    keys.push_back("nf_profile");
    return keys;
}

// Each test gets its own scratch folder, one file path in it and a log capture. The usual sequence
// is work_of for a module's record, written to put its file on disk, edit to change single lines,
// then a reader over a copy of that record. edit works on the file already there, so written has
// to come first.
class CaliIni : public ::testing::Test {
protected:
    // The sample record is turned into the working form the writer and the readers use. A failed
    // conversion is recorded with EXPECT rather than ASSERT, because ASSERT can only stand in a
    // function that returns void.
    kiv_cali_info work_of(std::uint8_t version) {
        kiv_cali_info work{};
        EXPECT_TRUE(cali_info_to_work(work, test::sample_cali_record(version)));
        return work;
    }
    // The file written for `work`, as text.
    std::string written(const kiv_cali_info& work) {
        // Calling this again replaces the file, so edits made by an earlier loop case do not carry
        // over into the next one.
        EXPECT_TRUE(cali_ini_write(path, work)) << log.text();
        return test::read_text_file(path);
    }
    void write_file(const std::string& text) { dir.write("cali_info.txt", text); }
    // One key's line in a written file replaced (or removed, with an empty line).
    void edit(const std::string& key_name, const std::string& line) {
        std::string text = test::read_text_file(path);
        // The line end before the key and the '=' after it make the search match a whole key name,
        // not the tail or the start of a longer one. It also means the very first line cannot be
        // found, which is fine because the section header stands there.
        const std::size_t at = text.find("\r\n" + key_name + "=");
        // ASSERT leaves only edit, not the test that called it: the caller goes on with the
        // unedited file and the failure is recorded under the key's name.
        ASSERT_NE(at, std::string::npos) << key_name;
        const std::size_t end = text.find("\r\n", at + 2);
        // The replaced part starts after the leading line end. For "nf_cam=2" it is 8 characters
        // long, and the following line end is kept; with an empty replacement it grows to 10, so
        // the line vanishes instead of leaving a blank one.
        text.replace(at + 2, end - at - 2 + (line.empty() ? 2 : 0), line);
        write_file(text);
    }
    kiv_cali_info read_v10(const kiv_cali_info& module) {
        // The reader works on a copy of the module's record, so a field the file does not supply
        // shows the module's value in the result and the caller's record stays available for
        // comparison.
        kiv_cali_info work = module;
        EXPECT_TRUE(cali_ini_read_v10(work, path));
        return work;
    }

    const test::ScratchDir dir{"cali-ini"};
    // Members are initialised in the order they are declared, so dir has to stay above path.
    const std::filesystem::path path = dir.path() / "cali_info.txt";
    // The capture also holds what was logged while writing. Tests that compare the whole text
    // clear it between writing and reading.
    test::LogCapture log;
};

TEST_F(CaliIni, WritesTheKeysInOrderInTheirForms) {
    const std::vector<std::string> lines = test::crlf_lines(written(work_of(10)));
    ASSERT_EQ(lines.size(), 1u + 61u);
    EXPECT_EQ(lines[0], "[calibration]");
    std::vector<std::string> keys;
    // What stands before the first '=' is the key. A line without one would enter the list whole
    // and so fail the comparison.
    for (std::size_t i = 1; i < lines.size(); ++i) keys.push_back(lines[i].substr(0, lines[i].find('=')));
    EXPECT_EQ(keys, expected_keys());
    // One or more samples of each form: plain numbers, floats with an explicit sign and exponent,
    // and settings as a state word and a number. A disabled setting still carries its number, as
    // cam2_color_gain shows.
    const std::vector<std::string> expected_lines = {
        "length=8192",
        "version=10",
        "nf_cam=2",
        "cam0_middle_b_l=120",
        "cam2_exposure_us=65535",
        "post_cali0_11=+1.0010000467e+00",
        "post_cali1_33=-9.8199999332e-01",
        "cam0_bound_l=enable,356",  // register 8's bits outside its mask dropped
        "cam1_bound_l=enable,642",
        "cam2_bound_r=enable,620",
        "cam1_global_gain=enable,17",
        "cam2_color_gain=disable,10",
        "cam0_front_gain=enable,10",
        "cam0_ggh=enable,1",
        "cam0_cgh=enable,0",
        "cam2_ggh=enable,3",
        "cam2_cgh=enable,2",
        "nf_profile=786"};
    // Only presence is checked here, since the order has been settled by the key list above.
    for (const std::string& line : expected_lines)
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

TEST_F(CaliIni, AVersion9ModulesFileCarriesVersion10AndNoVersion9Keys) {
    const std::vector<std::string> lines = test::crlf_lines(written(work_of(9)));
    // The header and the 61 common keys already make 62 lines, so the count alone shows that no
    // version 9 key was added.
    ASSERT_EQ(lines.size(), 62u);
    EXPECT_EQ(lines[1], "length=8192");
    EXPECT_EQ(lines[2], "version=10");
    EXPECT_EQ(lines[3], "nf_cam=1");
}

TEST_F(CaliIni, ReadsBackWhatItWroteByteForByte) {
    // The sample's register list holds entries no setting expresses (camera 3,
    // register 0x50, kind 1) and bits outside a mask: an unedited file keeps them.
    for (std::uint8_t version : {std::uint8_t{10}, std::uint8_t{9}}) {
        const kiv_cali_info module = work_of(version);
        written(module);
        log.clear();
        kiv_cali_info got = module;
        // The file has the same form for both versions, so the reader is chosen by the version of
        // the module, not by the version line in the file.
        EXPECT_TRUE(version == 10 ? cali_ini_read_v10(got, path) : cali_ini_read_v9(got, path));
        EXPECT_EQ(got, module) << unsigned{version};
        // The version 9 reader warns about its own keys, which the writer leaves out, so an empty
        // log can be expected of version 10 only.
        if (version == 10) {
            EXPECT_EQ(log.text(), "");
        }
    }
}

// Every float the writer writes reads back: infinities, NaNs with their
// sign and, over the module's own NaN, its payload.
TEST_F(CaliIni, InfinitiesAndNansOfTheMatricesReadBack) {
    kiv_cali_info module = work_of(10);
    const std::uint32_t bits[] = {0x7F800000u, 0xFF800000u, 0x7FC00000u,
                                  0xFFC00000u, 0x7FC0BEEFu, 0x7F800001u};
    // The values go in as raw bits to set the NaN payloads exactly. Four bytes apart from 383 on,
    // they fill the first row of matrix 0 (11, 12, 13) and then its second row (21, 22, 23).
    for (std::size_t i = 0; i < std::size(bits); ++i) codec::put_u32le(module, 383 + 4 * i, bits[i]);
    const std::vector<std::string> lines = test::crlf_lines(written(module));
    // Three different NaN patterns all read "+nan": the text carries the sign but not the payload.
    for (const char* line : {"post_cali0_11=+inf", "post_cali0_12=-inf", "post_cali0_13=+nan",
                             "post_cali0_21=-nan", "post_cali0_22=+nan", "post_cali0_23=+nan"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    log.clear();
    // Equality here means the payloads 0x7FC0BEEF and 0x7F800001 came from the module's record, as
    // the file cannot supply them.
    EXPECT_EQ(read_v10(module), module);
    EXPECT_EQ(log.text(), "");
    // Given to a module that holds other values, the quiet NaN of the sign written.
    edit("post_cali0_11", "post_cali0_11=-nan");
    // A fresh sample holds about 1.001 in this element, so there is no payload to keep and the
    // result is the plain negative quiet NaN.
    const kiv_cali_info got = read_v10(work_of(10));
    EXPECT_EQ(codec::get_u32le(got, 383), 0xFFC00000u);
}

TEST_F(CaliIni, EachEditedValueReachesItsFieldAndNothingElse) {
    const kiv_cali_info module = work_of(10);
    struct Case {
        std::string key, line;
        std::size_t offset;               // the field's first byte
        std::vector<std::uint8_t> bytes;  // what it holds afterwards
    };
    // Numbers are stored low byte first, so 0x1234 becomes 34 12. nf_cam fills only the low two
    // bits of byte 3: 0xAA with 3 in them becomes 0xAB. A register entry is four bytes: state and
    // camera, register, value, mask. A boundary spans two entries, so 300 = 0x12C gives 0x2C in
    // register 7 and 0x01 in register 8. In the shared register ggh sits above cgh: 3 * 4 + 1 =
    // 0x0D.
    const Case cases[] = {
        {"cam1_exposure_us", "cam1_exposure_us=0x1234", 379, {0x34, 0x12}},
        {"cam2_reflect_b_r", "cam2_reflect_b_r= 65535 ", 369, {0xFF, 0xFF}},
        {"post_cali1_23",
         "post_cali1_23=-2,5",
         383 + 36 + 12 + 8,
         {0x00, 0x00, 0x20, 0xC0}},  // a decimal comma
        {"nf_cam", "nf_cam=0x3", 3, {0xAB}},
        {"nf_profile", "nf_profile=+1", 743, {0x01, 0x00}},
        // The sample's list: nine entries per camera, the eight the settings read
        // then one they cannot express; camera 1's global gain is entry 9 + 5.
        {"cam1_global_gain", "cam1_global_gain=enable,31", 455 + 4 * 14, {0x23, 0x45, 0x1F, 0x1F}},
        // Both registers of the boundary rewritten; register 8 loses its bit outside the mask.
        {"cam0_bound_l", "cam0_bound_l=disable, 300", 455, {0x00, 7, 0x2C, 0xFF, 0x00, 8, 0x01, 0x03}},
        {"cam2_bound_r",
         "cam2_bound_r=enable,1023",
         455 + 4 * 20,
         {0x05, 9, 0xFF, 0xFF, 0x05, 10, 0x03, 0x03}},
        // cgh and ggh share register 0x48 of camera 2 (entry 25): cgh 1, ggh 3 stays.
        {"cam2_cgh", "cam2_cgh=enable,1", 455 + 4 * 25, {0x25, 0x48, 0x0D, 0x0F}},
    };
    for (const Case& c : cases) {
        written(module);
        edit(c.key, c.line);
        const kiv_cali_info got = read_v10(module);
        // The expected record is the module's with just these bytes patched, and the whole records
        // are compared, so a stray change anywhere else fails the case.
        kiv_cali_info expected = module;
        std::copy(c.bytes.begin(), c.bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(c.offset));
        EXPECT_EQ(got, expected) << c.line;
    }
}

TEST_F(CaliIni, MissingOrMalformedKeysWarnAndKeepTheModulesValue) {
    const kiv_cali_info module = work_of(10);
    struct Case {
        std::string key, line;
        std::string warning;
        std::size_t offset;
        std::vector<std::uint8_t> bytes;  // the field afterwards
    };
    // An empty line removes the key from the file. A key with nothing or only blanks after the '='
    // draws the same warning as a removed one. The settings differ from the plain numbers: in 0x22
    // the enable bit of 0x23 is gone and the value is 0, so the module's setting is not kept.
    const Case cases[] = {
        {"nf_profile", "", "[Warning] Missing nf_profile.\r\n", 743, {0x12, 0x03}},  // 786 stays
        {"nf_cam", "nf_cam=", "[Warning] Missing nf_cam.\r\n", 3, {0xAA}},
        {"cam0_middle_b_l", "", "[Warning] Missing cam0_middle_b_l.\r\n", 347, {120, 0}},
        {"post_cali0_11",
         "post_cali0_11=  ",
         "[Warning] Missing post_cali0_11.\r\n",
         383,
         {0xC5, 0x20, 0x80, 0x3F}},
        // A missing setting counts as disabled with value 0.
        {"cam1_global_gain",
         "cam1_global_gain=",
         "[Warning] Missing cam1_global_gain.\r\n",
         455 + 4 * 14,
         {0x22, 0x45, 0x00, 0x1F}},
        // cgh disabled 0 beside ggh enabled 3: the shared entry stays enabled.
        {"cam2_cgh", "", "[Warning] Missing cam2_cgh.\r\n", 455 + 4 * 25, {0x25, 0x48, 0x0C, 0x0F}},
    };
    for (const Case& c : cases) {
        written(module);
        edit(c.key, c.line);
        log.clear();
        const kiv_cali_info got = read_v10(module);
        // The whole log is compared, so one missing key must give exactly one warning and nothing
        // else.
        EXPECT_EQ(log.text(), c.warning) << c.line;
        kiv_cali_info expected = module;
        std::copy(c.bytes.begin(), c.bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(c.offset));
        EXPECT_EQ(got, expected) << c.key << " " << c.line;
    }
}

// A value its field would hold as another is refused: the reader fails, the
// record stays as the module holds it, and the refusal names the file, the
// line, the key, the value and what the key takes.
TEST_F(CaliIni, AValueItsFieldCannotHoldAsWrittenIsRefusedAndNothingChanges) {
    const kiv_cali_info module = work_of(10);
    struct Case {
        std::string key, line;
        std::string takes;
    };
    const std::string whole = "a whole number from 0 to 65535, decimal or 0x hex";
    // The limits follow the width of each field: 1023 for the ten bits of a boundary, 31, 15 and 3
    // for five, four and two bits. Each is tried with the first number above it. The state word
    // must match exactly, including its case. An empty third member leaves the closing words of
    // the refusal unchecked.
    const Case cases[] = {
        {"cam1_exposure_us", "cam1_exposure_us=abc", whole},       // would be 0
        {"cam1_exposure_us", "cam1_exposure_us=99999999", whole},  // would be 57599
        {"cam1_exposure_us", "cam1_exposure_us=3x0", whole},       // would be 3
        {"cam1_exposure_us", "cam1_exposure_us=-1", whole},
        {"cam2_reflect_b_r", "cam2_reflect_b_r=070000", whole},  // octal
        {"nf_profile", "nf_profile=65537", whole},
        {"nf_cam", "nf_cam=7", "a whole number from 0 to 3, decimal or 0x hex"},
        {"post_cali0_11", "post_cali0_11=1e39",
         "a decimal number within the range of a 32-bit float (about -3.4e+38 to 3.4e+38), or inf or nan"},
        {"post_cali0_11", "post_cali0_11=two", ""},
        {"cam0_bound_l", "cam0_bound_l=enabel,360",
         "enable,N or disable,N with N from 0 to 1023"},  // disabled
        {"cam0_bound_l", "cam0_bound_l=on,300", ""},
        {"cam0_bound_l", "cam0_bound_l=enable,1024", "enable,N or disable,N with N from 0 to 1023"},
        {"cam1_global_gain", "cam1_global_gain=Enable,7", "enable,N or disable,N with N from 0 to 31"},
        {"cam1_global_gain", "cam1_global_gain=enableenableenable,7", ""},
        {"cam1_global_gain", "cam1_global_gain=enable", ""},
        {"cam1_global_gain", "cam1_global_gain=enable,32", ""},
        {"cam1_front_gain", "cam1_front_gain=enable,16", "enable,N or disable,N with N from 0 to 15"},
        {"cam2_ggh", "cam2_ggh=enable,4", "enable,N or disable,N with N from 0 to 3"},
    };
    for (const Case& c : cases) {
        written(module);
        edit(c.key, c.line);
        kiv_cali_info work = module;
        // The report is new for each case, so its count of one belongs to this value alone.
        FileValueReport report;
        EXPECT_FALSE(cali_ini_read_v10(work, path, {}, &report)) << c.line;
        EXPECT_EQ(work, module) << c.line;
        ASSERT_EQ(report.refusals().size(), 1u) << c.line;
        const std::string& why = report.refusals()[0];
        // The refusal quotes the section and the line just as it stands in the file, then repeats
        // the key before saying what it takes.
        EXPECT_NE(why.find(": [calibration] " + c.line + " is not taken: " + c.key + " takes "),
                  std::string::npos)
            << why;
        if (!c.takes.empty()) {
            EXPECT_TRUE(why.ends_with(" takes " + c.takes + ".")) << why;
        }
    }
    // The line is the key's line in the file.
    written(module);
    edit("cam1_exposure_us", "cam1_exposure_us=abc");
    kiv_cali_info work = module;
    FileValueReport report;
    EXPECT_FALSE(cali_ini_read_v10(work, path, {}, &report));
    ASSERT_EQ(report.refusals().size(), 1u);
    EXPECT_TRUE(report.refusals()[0].starts_with(platform::path_text(path) + ", line 21: "))
        << report.refusals()[0];
    // Several refused values are each named.
    edit("nf_cam", "nf_cam=9");
    FileValueReport both;
    EXPECT_FALSE(cali_ini_read_v10(work, path, {}, &both));
    EXPECT_EQ(both.refusals().size(), 2u);
}

TEST_F(CaliIni, NamedValuesTravelOnlyUnderDefinedNames) {
    // The number beside each name is the index of a float in the block at 1024: index 5 lies at
    // 1024 + 4 * 5 = 1044.
    const test::DefinedCaliNames names({{0, "cam0_thr"}, {5, "alpha"}});
    const kiv_cali_info module = work_of(10);  // marks both used
    const std::vector<std::string> lines = test::crlf_lines(written(module));
    // The header, the 61 fixed keys and the two names defined above; the named values follow
    // nf_profile.
    ASSERT_EQ(lines.size(), 64u);
    EXPECT_EQ(lines[62], "cam0_thr=+1.2500000000e-01");
    EXPECT_EQ(lines[63], "alpha=+1.3750000000e+00");
    edit("alpha", "alpha=-3.5");
    kiv_cali_info got = read_v10(module);
    EXPECT_EQ(get_f32le(got, 1024 + 20), -3.5f);
    // The edited alpha line stays in the file, so the single warning below can only concern
    // cam0_thr.
    edit("cam0_thr", "");
    log.clear();
    got = read_v10(module);
    EXPECT_EQ(log.text(), "[Warning] Missing cam0_thr.\r\n");
    EXPECT_EQ(get_f32le(got, 1024), get_f32le(module, 1024));
}

TEST_F(CaliIni, TextFileReadAsIniFindsEveryKeyMissing) {
    const kiv_cali_info module = work_of(10);
    write_file("0, 640.000000, -7.500000\r\n888 888\r\n");
    const kiv_cali_info got = read_v10(module);
    std::size_t warnings = 0;
    // The ++at steps off the match just found; without it the search would find the same warning
    // for ever.
    for (std::size_t at = 0; (at = log.text().find("[Warning] Missing ", at)) != std::string::npos; ++at)
        ++warnings;
    EXPECT_EQ(warnings, 61u - 2u);  // length and version are not read back
    // Bytes 455 to 742, the register list, are left out of the comparison: missing settings count
    // as disabled with value 0, so the reader rewrites their entries even though the file names
    // none.
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 455, module.begin()));
    EXPECT_TRUE(std::equal(got.begin() + 743, got.end(), module.begin() + 743));
}

TEST_F(CaliIni, AMissingFileShowsTheFileErrorBoxAndChangesNothing) {
    const kiv_cali_info module = work_of(10);
    // A path that does not exist and a path that is a folder must both end the same way.
    for (const auto& p : {dir.path() / "missing.txt", dir.path()}) {
        // The plus turns each lambda into a plain function pointer, giving both the one type this
        // list needs. The wrappers also leave the readers' report argument at its default.
        for (auto reader : {+[](cali_buffer w, const std::filesystem::path&f,
                                const cali_file_error_handler&h) { return cali_ini_read_v10(w, f, h); },
                            +[](cali_buffer w, const std::filesystem::path&f,
                                const cali_file_error_handler&h) { return cali_ini_read_v9(w, f, h); }}) {
            kiv_cali_info work = module;
            std::vector<std::string> boxes;
            EXPECT_FALSE(reader(work, p, [&](std::string_view text, std::string_view caption) {
                boxes.push_back(std::string(caption) + ": " + std::string(text));
            }));
            // Comparing the whole list requires exactly one box for each failed read, with its
            // text and caption arriving in that order.
            EXPECT_EQ(boxes, std::vector<std::string>{"File Error: Please confirm file again"});
            EXPECT_EQ(work, module);
        }
    }
}

TEST_F(CaliIni, Version9ReaderWarnsOfEveryVersion9KeyAndKeepsTheRest) {
    const kiv_cali_info module = work_of(9);
    written(module);
    log.clear();
    kiv_cali_info work = module;
    EXPECT_TRUE(cali_ini_read_v9(work, path));
    std::vector<std::string> warned;
    const std::string& text = log.text();
    for (std::size_t at = 0; (at = text.find("[Warning] Missing ", at)) != std::string::npos;) {
        const std::size_t end = text.find(".\r\n", at);
        // The text "[Warning] Missing " is 18 characters long, so the key runs from at + 18 up to
        // the full stop that ends the message.
        warned.push_back(text.substr(at + 18, end - at - 18));
        at = end;
    }
    // The groups start at 0, 6, 14, 17, 20, 62 and 84, which are the indexes checked below; the
    // total is 106. ASSERT stops the test here if the list is shorter, before those indexes are
    // used.
    ASSERT_EQ(warned.size(), 6u + 8u + 3u + 3u + 42u + 22u + 22u);
    EXPECT_EQ(warned.front(), "cam0_poly0");
    EXPECT_EQ(warned[1], "cam0_poly1");
    EXPECT_EQ(warned[6], "cam0_pos_x");
    EXPECT_EQ(warned[7], "cam0_pos_y");
    EXPECT_EQ(warned[14], "cam0_thr");
    EXPECT_EQ(warned[17], "cam0_poly_sel");
    EXPECT_EQ(warned[20], "jig_cam0_pt00");
    EXPECT_EQ(warned[62], "jig_cam01_0_cali_pt00");
    EXPECT_EQ(warned[84], "jig_cam12_1_cali_pt00");
    EXPECT_EQ(warned.back(), "jig_cam12_2_cali_pt10");
    EXPECT_EQ(work, module);  // an unedited file changes nothing
}

TEST_F(CaliIni, Version9KeysMatchTheirPatternsInFull) {
    // The names give the floats from 1024 on their meaning, so a value parsed from a key can be
    // looked up by its index. The last two belong to the keys that are too short below.
    const test::DefinedCaliNames names({{0, "cam0_poly0_coe04"},
                                        {1, "cam0_poly0_coe05"},
                                        {2, "jig_cam0_pt00_l"},
                                        {3, "jig_cam0_pt00_r"},
                                        {4, "jig_cam0_pt00_wp"},
                                        {5, "cam1_poly_sel"},
                                        {6, "cam0_poly1_coe04"},
                                        {7, "jig_cam0_pt01_l"}});
    // cam0_poly0 has its six numbers, while cam0_poly1 has three and counts as missing. "7,8,0,5"
    // is read as 7, 8 and 0.5 with a decimal comma; "7,8" is one value short and is missing too.
    write_file(
        "[calibration]\r\ncam0_poly0=1 -2 3 4 5 6.5\r\ncam0_poly1=1 2 3\r\njig_cam0_pt00=7,8,0,5\r\n"
        "jig_cam0_pt01=7,8\r\ncam1_poly_sel=2\r\n");
    // Starting from zeros makes an untouched value visible: the two floats of the keys that do not
    // match must still be 0 at the end.
    kiv_cali_info work{};
    EXPECT_TRUE(cali_ini_read_v9(work, path));
    const std::string& text = log.text();
    // The full stop belongs to the searched text so that a longer key starting with the same
    // letters cannot match.
    EXPECT_EQ(text.find("Missing cam0_poly0."), std::string::npos);
    EXPECT_NE(text.find("Missing cam0_poly1."), std::string::npos);
    EXPECT_EQ(text.find("Missing jig_cam0_pt00."), std::string::npos);
    EXPECT_NE(text.find("Missing jig_cam0_pt01."), std::string::npos);
    EXPECT_EQ(text.find("Missing cam1_poly_sel."), std::string::npos);
    const float expected[] = {1.0f, 6.5f, 7.0f, 8.0f, 0.5f, 2.0f, 0.0f, 0.0f};
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(get_f32le(work, 1024 + 4 * i), expected[i]) << i;
}

}  // namespace
}  // namespace kiv
