// The layout-2 sections of "model_config.ini": "model configuration" and
// "algorithm paramter", at the text level.
#include "config/model_cfg_section.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <string>

#include "codec/bytes.hpp"
#include "codec/text.hpp"
#include "config/algo_param.hpp"
#include "config/algo_param_section.hpp"
#include "config/model_cfg_layout2.hpp"
#include "log/log.hpp"
#include "model_cfg_file_fixture.hpp"
#include "platform/program_dir.hpp"

namespace kiv {
namespace {

using codec::get_u16le;
using codec::get_u32le;

// The values sit at limits: a name of 19 characters, an empty product type, 255 in a byte and
// 65535 in a 16-bit field. The u-umlaut is the one non-ASCII character and decides the encoding of
// the written file.
kiv_model_cfg layout2_sample() {
    ModelCfgLayout2 f;
    f.length = 4096;
    f.minor_version = 3;
    f.major_version = 1;
    f.vid = 0x1209;
    f.pid = 0x3008;
    f.bcd_device = 0x0203;
    set_text_value(f.model_name, u"NINETEEN-CHARACTERS");
    set_text_value(f.bar_code, u"BC0001");
    set_text_value(f.manufacturer, u"M\u00fcller");
    set_text_value(f.product_type, u"");
    set_text_value(f.serial_num, u"SN000001");
    f.led_async = 1;
    f.led_delay_us = 300;
    f.update_refresh = 255;
    f.resolution_x = 4095;
    f.resolution_y = 65535;
    f.physical_x = 527;
    f.physical_y = 296;
    kiv_model_cfg rec;
    encode_layout2(f, rec);
    return rec;
}

class LayoutTwoSectionTest : public test::ModelCfgFileTest {
protected:
    // The program directory and the parameter table outlive a test. Without the reset, definitions
    // and used marks would leak into the next test, and one of them relies on nothing being
    // marked.
    void TearDown() override {
        platform::set_program_dir({});
        algo_param_tbl().clear();
        ModelCfgFileTest::TearDown();
    }
    // The file's text, decoded (a non-ASCII text is written in UTF-16LE).
    std::string text() { return codec::decode_text_file(file_bytes()); }
};

// Serves as the expected output of the writer and as the starting text for the reader. Lengths and
// sizes are decimal, while versions have two hex digits and ids four. The umlaut is given as its
// two UTF-8 bytes, matching what text() returns.
const char* const kModelCfgText =
    "[model configuration]\r\nlength=4096\r\nmajor_version=0x01\r\nminor_version=0x03\r\nvid=0x1209\r\n"
    "pid=0x3008\r\nbcdDevice=0x0203\r\nmodel_name=NINETEEN-CHARACTERS\r\nbar_code=BC0001\r\n"
    "manufacturer=M\xc3\xbcller\r\nproduct_type=\r\nserial_num=SN000001\r\nled_async=1\r\nled_delay_us="
    "300\r\n"
    "update_refresh=255\r\nresolutionX=4095\r\nresolutionY=65535\r\nphysicalX=527\r\nphysicalY=296\r\n";

TEST_F(LayoutTwoSectionTest, ModelConfigurationSectionIsWrittenInTableOrder) {
    platform::ProfileFile file(path());
    ASSERT_TRUE(write_model_cfg_def(file, layout2_sample()));
    EXPECT_EQ(text(), kModelCfgText);
    // Looks at the raw bytes, because text() has already decoded the file and no longer shows the
    // byte order mark.
    EXPECT_EQ(file_bytes().substr(0, 2), "\xFF\xFE");  // a non-ASCII text: UTF-16LE
}

TEST_F(LayoutTwoSectionTest, ModelConfigurationKeysReadBackWithTheirNumberForms) {
    struct Case {
        const char* from;
        const char* to;
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
        const char* warning = "";
    };
    const std::vector<Case> cases = {
        {"bcdDevice=0x0203", "bcdDevice=0x0100", layout2_off::bcd_device, {0x00, 0x01}},
        {"bcdDevice=0x0203", "bcdDevice= 0X00ff ", layout2_off::bcd_device, {0xFF, 0x00}},
        {"bcdDevice=0x0203", "bcdDevice=256", layout2_off::bcd_device, {0x00, 0x01}},
        {"led_delay_us=300", "led_delay_us=65535", layout2_off::led_delay_us, {0xFF, 0xFF}},
        {"update_refresh=255", "update_refresh=0", layout2_off::update_refresh, {0x00}},
        {"serial_num=SN000001",
         "serial_num=ABCDEFGHIJKLMNOPQRS",
         layout2_off::serial_num,
         {'A', 0, 'B', 0, 'C', 0, 'D', 0, 'E', 0, 'F', 0, 'G', 0, 'H', 0, 'I', 0, 'J', 0,
          'K', 0, 'L', 0, 'M', 0, 'N', 0, 'O', 0, 'P', 0, 'Q', 0, 'R', 0, 'S', 0, 0,   0}},
        // An empty value is not accepted: the text stays. (product_type, empty in
        // the record and in the file, stays so without a warning.)
        {"bar_code=BC0001", "bar_code=", 0, {}, "[Warning] Missing bar_code.\n"},
        // Written, never read: the record keeps its own.
        {"vid=0x1209", "vid=0x0001", 0, {}},
        {"pid=0x3008", "pid=0x0001", 0, {}},
        {"length=4096", "length=12", 0, {}},
        {"minor_version=0x03", "minor_version=0x02", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        write_text(replaced(kModelCfgText, c.from, c.to));
        kiv_model_cfg rec = layout2_sample();
        platform::ProfileFile file(path());
        EXPECT_TRUE(read_model_cfg_def(rec, file));
        kiv_model_cfg expected = layout2_sample();
        std::copy(c.bytes.begin(), c.bytes.end(),
                  expected.bytes.begin() + static_cast<std::ptrdiff_t>(c.offset));
        EXPECT_EQ(rec, expected);
        EXPECT_EQ(log_history(), c.warning);
        log_clear();
    }
}

// A value its field would hold as another is refused and the record stays as
// it was: a number cut to its width or read as 0 or as its first digits, a
// leading 0 that C reads as octal, an identifier longer than its field. The
// names for people are cut to 19 characters instead, with a warning naming
// both lengths.
TEST_F(LayoutTwoSectionTest, ValuesTheRecordCannotHoldAreRefusedAndLongNamesCut) {
    struct Case {
        const char* from;
        const char* to;
        const char* said;  // in the refusal, or in the warning of a cut name
    };
    const std::vector<Case> refused = {
        {"bcdDevice=0x0203", "bcdDevice=0100",
         "bcdDevice takes a whole number from 0 to 65535, decimal or 0x hex."},
        {"bcdDevice=0x0203", "bcdDevice=abc", "bcdDevice=abc is not taken"},
        {"led_delay_us=300", "led_delay_us=3x0", "led_delay_us=3x0 is not taken"},
        {"led_delay_us=300", "led_delay_us=70000", "led_delay_us=70000 is not taken"},
        {"resolutionX=", "resolutionX=70000", "resolutionX=70000 is not taken"},
        {"update_refresh=255", "update_refresh=-1",
         "update_refresh takes a whole number from 0 to 255, decimal or 0x hex."},
        {"update_refresh=255", "update_refresh=256", "update_refresh=256 is not taken"},
        {"serial_num=SN000001", "serial_num=ABCDEFGHIJKLMNOPQRSTUVWXY",
         "serial_num=ABCDEFGHIJKLMNOPQRSTUVWXY has 25 characters, more than the 19 its field holds: it is "
         "not taken."},
        {"bar_code=BC0001", "bar_code=01234567890123456789", "has 20 characters, more than the 19"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        std::string text = kModelCfgText;
        const std::size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos);
        const std::size_t end = text.find("\r\n", at);
        text.replace(at, end - at, c.to);
        write_text(text);
        kiv_model_cfg rec = layout2_sample();
        platform::ProfileFile file(path());
        FileValueReport report;
        EXPECT_FALSE(read_model_cfg_def(rec, file, &report));
        EXPECT_EQ(rec, layout2_sample());
        ASSERT_EQ(report.refusals().size(), 1u);
        EXPECT_NE(report.refusals()[0].find(c.said), std::string::npos) << report.refusals()[0];
        EXPECT_NE(report.refusals()[0].find("[model configuration] " + std::string(c.to)), std::string::npos)
            << report.refusals()[0];
        log_clear();
    }
    for (const char* key : {"model_name", "manufacturer", "product_type"}) {
        SCOPED_TRACE(key);
        std::string text = kModelCfgText;
        const std::size_t at = text.find(std::string("\r\n") + key + "=") + 2;
        text.replace(at, text.find("\r\n", at) - at, std::string(key) + "=ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        write_text(text);
        kiv_model_cfg rec = layout2_sample();
        platform::ProfileFile file(path());
        FileValueReport report;
        EXPECT_TRUE(read_model_cfg_def(rec, file, &report));
        ASSERT_EQ(report.warnings().size(), 1u);
        EXPECT_NE(
            report.warnings()[0].find(std::string(key) +
                                      " has 26 characters, more than the 19 its field holds: it is written "
                                      "cut to \"ABCDEFGHIJKLMNOPQRS\"."),
            std::string::npos)
            << report.warnings()[0];
        log_clear();
    }
}

// An empty bcdDevice counts as missing, like an absent key. The call still succeeds, and the
// warnings come in the order of the keys. No warning names length, the versions, vid or pid, which
// are not read. An absent product_type does warn, although an empty one beside an empty record
// value does not.
TEST_F(LayoutTwoSectionTest, MissingModelConfigurationKeysKeepTheRecordsValuesWithAWarningEach) {
    write_text("[model configuration]\r\nbcdDevice=\r\nled_async=2\r\n");
    kiv_model_cfg rec = layout2_sample();
    platform::ProfileFile file(path());
    EXPECT_TRUE(read_model_cfg_def(rec, file));
    kiv_model_cfg expected = layout2_sample();
    expected.bytes[layout2_off::led_async] = 2;
    EXPECT_EQ(rec, expected);
    EXPECT_EQ(
        log_history(),
        "[Warning] Missing bcdDevice.\n[Warning] Missing model_name.\n[Warning] Missing bar_code.\n"
        "[Warning] Missing manufacturer.\n[Warning] Missing product_type.\n[Warning] Missing serial_num.\n"
        "[Warning] Missing led_delay_us.\n[Warning] Missing update_refresh.\n"
        "[Warning] Missing resolutionX.\n[Warning] Missing resolutionY.\n[Warning] Missing physicalX.\n"
        "[Warning] Missing physicalY.\n");
}

class AlgoParamSectionTest : public LayoutTwoSectionTest {
protected:
    // The order matters: the base class first, then the definition file, then the program
    // directory, and only then the load that looks there. The stream is a temporary, so the file
    // is closed and complete at the end of its statement.
    void SetUp() override {
        LayoutTwoSectionTest::SetUp();
        std::ofstream(scratch.path() / "algo_param_def.ini", std::ios::binary)
            << codec::encode_utf16le_file("param_0000=first\r\nparam_0002=second\r\nparam_0766=last\r\n");
        platform::set_program_dir(scratch.path());
        ASSERT_TRUE(load_algo_param_def());
        // The head is a 16-bit length, then minor and major version, here 2.0. After these four
        // bytes, 3072 bytes leave room for 767 floats, so index 766 is the last.
        codec::put_u16le(block, 0, 3072);
        block[2] = 0x00;
        block[3] = 0x02;
        // Entries without a definition get a value too. Entry 1 holds 1.1 but has no name, so it
        // must not appear in a written file.
        for (std::size_t i = 0; i < kAlgoParamCount; ++i)
            algo_block_set_value(block, i, static_cast<float>(i) + 0.1f);
    }
    std::array<std::uint8_t, kAlgoParamBlockBytes> block{};
};

// The keys are the names from the definition file, in index order. Values are written with ten
// decimals, which shows the float's rounding: 2.1f appears as 2.0999999046.
TEST_F(AlgoParamSectionTest, WritesTheHeadThenEveryDefinedAndUsedEntry) {
    algo_param_tbl().mark_defined_used();
    platform::ProfileFile file(path());
    ASSERT_TRUE(write_algo_param(file, block));
    EXPECT_EQ(text(),
              "[algorithm paramter]\r\nlength=3072\r\nmajor_version=0x02\r\nminor_version=0x00\r\n"
              "first=+1.0000000149e-01\r\nsecond=+2.0999999046e+00\r\nlast=+7.6609997559e+02\r\n");
}

TEST_F(AlgoParamSectionTest, OnlyEntriesMarkedUsedAreWrittenAndOldBlocksWriteNothing) {
    platform::ProfileFile file(path());
    ASSERT_TRUE(write_algo_param(file, block));  // nothing marked yet
    EXPECT_EQ(text(), "[algorithm paramter]\r\nlength=3072\r\nmajor_version=0x02\r\nminor_version=0x00\r\n");

    // The first write created the file. It has to go, or the final check could not show that the
    // second write leaves none behind.
    std::filesystem::remove(path());
    block[2] = 0x00;
    // With major version 1 the writer reports success yet does not even create the file, so
    // callers cannot take true to mean that a section exists.
    block[3] = 0x01;
    platform::ProfileFile again(path());
    EXPECT_TRUE(write_algo_param(again, block));
    EXPECT_FALSE(std::filesystem::exists(path()));
}

// Head numbers accept hex as well: 0x0c00 is 3072. Reading does not depend on used marks, since
// none is set here and first is still read. An empty value keeps the old number, and neither that
// nor an unknown key is logged.
TEST_F(AlgoParamSectionTest, ReadsTheHeadAndEveryDefinedEntryPresent) {
    write_text(
        "[algorithm paramter]\r\nlength=0x0c00\r\nmajor_version=02\r\nminor_version=1\r\n"
        "first=-2.5\r\nsecond=\r\nunknown=7\r\n");
    std::array<std::uint8_t, kAlgoParamBlockBytes> read = block;
    platform::ProfileFile file(path());
    ASSERT_TRUE(read_algo_param(read, file));
    EXPECT_EQ(get_u16le(read, 0), 3072);
    EXPECT_EQ(read[3], 2);
    EXPECT_EQ(read[2], 1);
    EXPECT_EQ(algo_block_value(read, 0), -2.5f);
    EXPECT_EQ(algo_block_value(read, 2), 2.1f);  // empty: kept
    EXPECT_EQ(algo_block_value(read, 766), 766.1f);
    // These indexes have no definition, so no key can reach them and they must equal the block's
    // values.
    for (std::size_t i : {1u, 3u, 7u}) EXPECT_EQ(algo_block_value(read, i), algo_block_value(block, i));
    EXPECT_EQ(log_history(), "");
}

// The head is read in the order length, major, minor, and each value is stored at once. A failure
// therefore leaves a partly changed block: in the last case length 12 and major 3 are already in
// place when the missing minor version ends the read.
TEST_F(AlgoParamSectionTest, AMissingHeadKeyFailsAfterTheKeysBeforeIt) {
    struct Case {
        const char* text;
        const char* message;
        std::uint16_t length;
        std::uint8_t major;
    };
    for (const Case& c : {Case{"[algorithm paramter]\r\nmajor_version=3\r\nminor_version=3\r\n",
                               "[Error] Missing length in ALGO_PARAM.\n", 3072, 2},
                          Case{"[algorithm paramter]\r\nlength=12\r\nminor_version=3\r\n",
                               "[Error] Missing major_version in ALGO_PARAM.\n", 12, 2},
                          Case{"[algorithm paramter]\r\nlength=12\r\nmajor_version=3\r\nfirst=1\r\n",
                               "[Error] Missing minor_version in ALGO_PARAM.\n", 12, 3}}) {
        SCOPED_TRACE(c.message);
        log_clear();
        write_text(c.text);
        // A fresh copy for each case, so that 3072 and 2 in the first one are the block's own
        // values and not leftovers.
        std::array<std::uint8_t, kAlgoParamBlockBytes> read = block;
        platform::ProfileFile file(path());
        EXPECT_FALSE(read_algo_param(read, file));
        EXPECT_EQ(log_history(), c.message);
        EXPECT_EQ(get_u16le(read, 0), c.length);
        EXPECT_EQ(read[3], c.major);
        // The last text does contain first=1, but entries are read after the head, so entry 0
        // keeps 0.1.
        EXPECT_EQ(algo_block_value(read, 0), algo_block_value(block, 0));
    }
}

}  // namespace
}  // namespace kiv
