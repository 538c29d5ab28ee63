// "model_config.ini" in its layout-1 form: the text the writers produce, and
// what the readers accept and lay over the module's record.
#include "config/model_cfg_ini.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "codec/bytes.hpp"
#include "config/model_cfg_layout1.hpp"
#include "log/log.hpp"
#include "model_cfg_file_fixture.hpp"

namespace kiv {
namespace {

using codec::get_u16le;
using codec::get_u32le;

// A record in which every field has a value of its own; the edges of the text
// forms: a byte above 127 and a 16-bit value above 32767 under "%d", a 32-bit
// value above 2^31 under "%u", negative signed fields, floats "%f" rounds.
kiv_model_cfg layout1_sample(std::uint16_t version) {
    // Shared by the tests as the starting record; each case edits the file written from it, so a
    // value changed here also has to change in kBaseText, kPanelText or ue_text, and in the
    // strings the cases search for.
    ModelCfgLayout1 f;
    // Versions 0x100 and 0x101 carry a length of 305, the later ones 4096.
    f.length = version == 0x100 || version == 0x101 ? 305 : 4096;
    // The low byte is the minor and the high byte the major version: 0x112 gives minor 18 and
    // major 1, which the file shows as "1.18".
    f.minor_version = static_cast<std::uint8_t>(version & 0xFF);
    f.major_version = static_cast<std::uint8_t>(version >> 8);
    f.pid = 0x3008;
    f.vid = 0x1209;
    f.product = 7;
    f.serial_number = 0xBEEF;
    f.led_async_enabled = 1;
    f.led_async_time_delay = 65000;
    f.auto_refresh_enabled = 2;
    // 2^31 - 1 is the largest width that survives a round trip; KeysThatCanBeRejected shows
    // 4000000000 being written and then refused.
    f.resolution_width = 2147483647u;
    f.resolution_height = 32767;
    f.active_area_width = -1920;
    f.active_area_height = 1080;
    // Has more decimals than "%f" keeps: it is written as 0.123457, so it reads back as a slightly
    // different float.
    f.grid_init_x = 0.1234567f;
    f.grid_step_x = 10.25f;
    f.grid_init_y = -0.5f;
    // Too small for six decimals: it is written as 0.000000 and reads back as zero.
    f.grid_step_y = 1e-7f;
    f.novline = 200;
    f.exposure_pixel_l = 40;
    f.exposure_pixel_m = 80;
    f.exposure_pixel_h = 120;
    f.light_threshold = 30;
    f.dark_threshold = 20;
    f.right_bound_of_lcam = 65535;
    f.left_bound_of_rcam = 270;
    f.obj_s2d_size_mm = 8;
    f.freeze_pixel_mm = 3;
    f.gap_x_mm = 5;
    f.gap_y_mm = 6;
    f.bright_line = 900;
    f.start_gain = 16;
    f.explt_pixel = 1.5f;
    f.lcam_x = -15;
    f.lcam_y = -20;
    f.rcam_x = 1935;
    // Written as a subtraction because 2147483648 does not fit a 32-bit int, so the minimum cannot
    // be spelled as one negated int literal.
    f.rcam_y = -2147483647 - 1;
    f.light_dilation_lvl = 1;
    f.light_erosion_lvl = 2;
    f.dark_dilation_lvl = 3;
    f.dark_erosion_lvl = 4;
    f.grid_offset = -3;
    f.grid_cali_step = 96;
    f.dilation_corner_size = 7;
    // 19 characters is the longest name the tests show being accepted; the 20 characters of
    // TWENTY-CHARACTERS-XY are refused on reading.
    set_text_value(f.model_name, u"NINETEEN-CHARACTERS");
    set_text_value(f.bar_code, u"BC0001");
    // An empty text is legal: the key is written with nothing after the equals sign and reads
    // back, whereas a text key missing from the file, as with product_type2, is refused.
    set_text_value(f.manufacturer, u"");
    set_text_value(f.product_type2, u"TOUCH");
    set_text_value(f.serial_num2, u"SN000001");
    f.delta_x = 0.1f;
    f.delta_y = -2.25f;
    f.gain_x = 1.25f;
    // "%f" would turn this into zero; the panel mapping keys are written with up to 15 significant
    // digits, so it comes back unchanged.
    f.gain_y = 3e-20f;
    f.factory_mode = 0xABCDEF12;
    // Entry i holds i * 1000 - 5000, so entry 3 is -2000, the text that
    // UeParamValuesAreTruncatedTowardZero looks for.
    for (std::size_t i = 0; i < kUeParamCount; ++i)
        f.ue_param[i] = static_cast<std::int32_t>(i) * 1000 - 5000;
    f.ue_param[19] = 2147483647;
    kiv_model_cfg rec;
    // The record is encoded up to the UE parameters whatever its version. A 0x100 record therefore
    // also holds panel mapping and factory mode values, which lets a test see whether a reader
    // touched them.
    encode_layout1(f, Layout1Extent::ue_param, rec);
    return rec;
}

// A format string for snprintf: the "%s" takes the version text, and a literal percent sign added
// here would have to be doubled. It holds the sections every version writes, in file order with CR
// LF line ends.
const char* const kBaseText =
    "[Public]\r\nVersion=%s\r\nVID=0x1209\r\nPID=0x3008\r\n"
    "[Customer]\r\nSerialNumber=0xbeef\r\nProduct=7\r\n"
    "[LED Asynchronous]\r\nEnabled=1\r\nTimeDelay=65000\r\n"
    "[Auto Refresh]\r\nEnabled=2\r\n"
    "[Resolution]\r\nWidth=2147483647\r\nHeight=32767\r\n"
    "[Active Area]\r\nWidth=-1920\r\nHeight=1080\r\n"
    "[Grid Point]\r\nInitX=0.123457\r\nInitY=-0.500000\r\nStepX=10.250000\r\nStepY=0.000000\r\n"
    "[Exposure time]\r\nnovline=200\r\nExposurepixel_l=40\r\nExposurepixel_m=80\r\nExposurepixel_h=120\r\n"
    "[Threshold]\r\nLight_Threshold=30\r\nDark_Threshold=20\r\n"
    "[Dilation Corner]\r\nRightBoundOfLCam=65535\r\nLeftBoundOfRCam=270\r\n"
    "[Object Size]\r\nobj_s2d_size_mm=8\r\n"
    "[Freeze Pixel]\r\nfreeze_pixel_mm=3\r\n"
    "[Gap]\r\ngapX_mm=5\r\ngapY_mm=6\r\n"
    "[Bright Line]\r\nbrightLine=900\r\n"
    "[Start Gain]\r\nStartGain=16\r\n"
    "[ExpltPixel]\r\nexpltPixel=1.500000\r\n"
    "[Camera Position]\r\nLCamX=-15\r\nLCamY=-20\r\nRCamX=1935\r\nRCamY=-2147483648\r\n"
    "[light Dilation]\r\nlight_dilation_lvl=1\r\n"
    "[light Erosion]\r\nlight_erosion_lvl=2\r\n"
    "[Dark Dilation]\r\ndark_dilation_lvl=3\r\n"
    "[Dark Erosion]\r\ndark_erosion_lvl=4\r\n"
    "[96Grid]\r\ngrid_Offset=-3\r\ngrid_CaliStep=96\r\n"
    "[DILATION_corner]\r\nDILATION_corner_size=7\r\n"
    "[Model Information]\r\nmodel_name=NINETEEN-CHARACTERS\r\nbar_code=BC0001\r\nmanufacturer=\r\n"
    "product_type2=TOUCH\r\nserial_num2=SN000001\r\n";

// Appended for versions from 0x101 on. The floats show 15 significant digits, so 0.1f appears as
// 0.100000001490116, and the factory mode is hexadecimal without a "0x" prefix.
const char* const kPanelText =
    "[Panel Mapping Information]\r\ndelta_x=0.100000001490116\r\ndelta_y=-2.25\r\ngain_x=1.25\r\n"
    "gain_y=2.99999990479657e-20\r\n"
    "[Factory Mode Information]\r\nfactory_mode=abcdef12\r\n";

std::string ue_text() {
    std::string s = "[UE_Param]\r\n";
    // Stops before entry 19, which the sample sets apart from the linear pattern and the return
    // line adds by hand.
    for (int i = 0; i < 19; ++i)
        s += "UE_Param[" + std::to_string(i) + "]=" + std::to_string(i * 1000 - 5000) + "\r\n";
    return s + "UE_Param[19]=2147483647\r\n";
}

// Whether the UE section follows is the caller's choice, as it is in the tests, where a separate
// writer produces it; the panel text depends on the version alone.
std::string expected_text(std::uint16_t version, bool ue) {
    char version_text[16];
    // Both halves are printed in decimal: 0x100 becomes "1.0" and 0x113 becomes "1.19".
    std::snprintf(version_text, sizeof version_text, "%u.%u", version >> 8, version & 0xFF);
    // snprintf cuts off what does not fit without failing, so the buffer has to stay larger than
    // kBaseText with its version filled in.
    char base[4096];
    std::snprintf(base, sizeof base, kBaseText, version_text);
    std::string text = base;
    if (version >= 0x101) text += kPanelText;
    if (ue) text += ue_text();
    return text;
}

// The sample of `version` as it reads back from its own file: "%f" keeps six
// decimals of the grid point's floats.
kiv_model_cfg sample_as_read_back(std::uint16_t version) {
    // The two other grid floats, -0.5 and 10.25, are exact in six decimals and need no correction.
    kiv_model_cfg rec = layout1_sample(version);
    put_f32le(rec.bytes, layout1_off::grid_init_x, 0.123457f);
    put_f32le(rec.bytes, layout1_off::grid_step_y, 0.0f);
    return rec;
}

// All helpers work on the one file at path(): written creates it, read_edited changes it, and
// read_over parses whatever is there. A test that reads must therefore have written the file
// first.
class ModelCfgIniTest : public test::ModelCfgFileTest {
protected:
    // The file the writer produced for `rec`.
    std::string written(const kiv_model_cfg& rec, bool ue) {
        // Tests call this repeatedly in a loop; starting without a file keeps keys of the previous
        // case out of the returned text.
        std::filesystem::remove(path());
        platform::ProfileFile ini(path());
        // EXPECT and not ASSERT, because ASSERT macros return without a value and cannot be used
        // in a function that returns a string.
        EXPECT_TRUE(ue ? write_model_cfg_ini_ue(ini, rec) : write_model_cfg_ini(ini, rec)) << ini.error();
        // The ProfileFile is still alive here, so the comparison also requires the writer to have
        // put its text on disk before it returns.
        return file_bytes();
    }
    // Reads the file as it is over `rec`.
    bool read_over(kiv_model_cfg& rec, bool ue = false) {
        // A new ProfileFile for each read, so the keys come from the file as it was last edited
        // and not from the object that wrote it.
        platform::ProfileFile ini(path());
        return ue ? read_model_cfg_ini_ue(ini, rec) : read_model_cfg_ini(ini, rec);
    }
    // Writes `rec`'s file, replaces `from` by `to` in it and reads it over `rec`.
    bool read_edited(kiv_model_cfg& rec, const std::string& from, const std::string& to, bool ue = false) {
        // An empty `to` deletes the key but leaves its line break behind, so the reader meets a
        // blank line where the key was.
        write_text(replaced(written(rec, ue), from, to));
        return read_over(rec, ue);
    }
};

TEST_F(ModelCfgIniTest, WritersProduceTheSectionsOfTheVersionInOrder) {
    struct Case {
        std::uint16_t version;
        bool ue;
    };
    for (const Case& c : {Case{0x100, false}, Case{0x101, false}, Case{0x112, false}, Case{0x113, true}}) {
        // The trace prints the version in decimal: 274 in a failure message is 0x112.
        SCOPED_TRACE(c.version);
        EXPECT_EQ(written(layout1_sample(c.version), c.ue), expected_text(c.version, c.ue));
    }
}

TEST_F(ModelCfgIniTest, AnUnchangedFileReadsBackToTheSameRecordButForGridPointRounding) {
    for (std::uint16_t version : {0x100, 0x101, 0x112, 0x113}) {
        SCOPED_TRACE(version);
        kiv_model_cfg rec = layout1_sample(version);
        const bool ue = version == 0x113;
        // Called for the file it leaves behind; the returned text is compared in the test above.
        written(rec, ue);
        ASSERT_TRUE(read_over(rec, ue));
        // The readers of version 0x100 leave the panel mapping and factory mode alone.
        EXPECT_EQ(rec, sample_as_read_back(version));
    }
}

TEST_F(ModelCfgIniTest, EditedKeysReachTheirFieldsAndShownOnlyKeysDoNot) {
    struct Case {
        const char* from;
        const char* to;
        std::size_t offset;
        std::vector<std::uint8_t> bytes;  // empty: the record stays as it was
    };
    const std::vector<Case> cases = {
        {"VID=0x1209", "VID=0x0100", layout1_off::vid, {0x00, 0x01}},
        {"VID=0x1209", "VID=0100", layout1_off::vid, {100, 0}},  // the INI-file class reads decimal
        {"SerialNumber=0xbeef", "SerialNumber=4660", layout1_off::serial_number, {0x34, 0x12}},
        {"Product=7", "Product=254", layout1_off::product, {254}},
        {"TimeDelay=65000", "TimeDelay=65535", layout1_off::led_async_time_delay, {0xFF, 0xFF}},
        {"Width=2147483647", "Width=0x10", layout1_off::resolution_width, {0x10, 0, 0, 0}},
        {"Width=2147483647", "Width=4294967295", layout1_off::resolution_width, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"Width=-1920", "Width=-1", layout1_off::active_area_width, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"StepX=10.250000", "StepX=2,5", layout1_off::grid_step_x, {0x00, 0x00, 0x20, 0x40}},
        {"InitY=-0.500000", "InitY=", layout1_off::grid_init_y, {0, 0, 0, 0}},
        {"InitY=-0.500000", "", layout1_off::grid_init_y, {0, 0, 0, 0}},
        {"gapY_mm=6", "gapY_mm=0x1234", layout1_off::gap_y_mm, {0x34, 0x12}},
        {"DILATION_corner_size=7",
         "DILATION_corner_size=-7",
         layout1_off::dilation_corner_size,
         {0xF9, 0xFF, 0xFF, 0xFF}},
        {"bar_code=BC0001", "bar_code=", layout1_off::bar_code, std::vector<std::uint8_t>(40, 0)},
        {"delta_y=-2.25", "", layout1_off::delta_y, {0, 0, 0, 0}},
        {"gain_x=1.25", "", layout1_off::gain_x, {0x00, 0x00, 0x80, 0x3F}},
        {"gain_x=1.25", "gain_x=-inf", layout1_off::gain_x, {0x00, 0x00, 0x80, 0xFF}},
        {"factory_mode=abcdef12", "factory_mode=5a", layout1_off::factory_mode, {0x5A, 0, 0, 0}},
        {"factory_mode=abcdef12", "factory_mode=0x5A", layout1_off::factory_mode, {0x5A, 0, 0, 0}},
        {"factory_mode=abcdef12", "", layout1_off::factory_mode, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"Version=1.18", "Version=9.9", 0, {}},
        {"novline=200", "novline=1", 0, {}},
        {"brightLine=900", "brightLine=1", 0, {}},
        {"expltPixel=1.500000", "expltPixel=2", 0, {}},
        {"RCamX=1935", "RCamX=1", 0, {}},
        {"grid_Offset=-3", "grid_Offset=1", 0, {}},
        {"dark_erosion_lvl=4", "dark_erosion_lvl=1", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        kiv_model_cfg rec = layout1_sample(0x112);
        ASSERT_TRUE(read_edited(rec, c.from, c.to));
        kiv_model_cfg expected = sample_as_read_back(0x112);
        std::copy(c.bytes.begin(), c.bytes.end(),
                  expected.bytes.begin() + static_cast<std::ptrdiff_t>(c.offset));
        EXPECT_EQ(rec, expected);
    }
}

// A UE_Param entry is a signed 32-bit integer: a whole number in its range is
// taken in any float notation, an empty value is 0, anything else is refused.
TEST_F(ModelCfgIniTest, UeParamValuesAreWholeNumbers) {
    struct Case {
        const char* value;
        std::optional<std::int32_t> stored;  // nullopt: refused
    };
    for (const Case& c :
         {Case{"1e3", 1000}, Case{"-12.0", -12}, Case{"", 0}, Case{"-2147483648", -2147483647 - 1},
          Case{"-2.7", std::nullopt}, Case{"2.7", std::nullopt}, Case{"x", std::nullopt},
          Case{"3e10", std::nullopt}, Case{"2147483648", std::nullopt}, Case{"nan", std::nullopt}}) {
        SCOPED_TRACE(c.value);
        kiv_model_cfg rec = layout1_sample(0x113);
        EXPECT_EQ(read_edited(rec, "UE_Param[3]=-2000", std::string("UE_Param[3]=") + c.value, true),
                  c.stored.has_value());
        if (c.stored) {
            EXPECT_EQ(static_cast<std::int32_t>(get_u32le(rec.bytes, layout1_off::ue_param + 12)), *c.stored);
        }
    }
}

// A value its field would hold as another is refused, named with the file, the
// line, its section and key, and what the key takes; the read fails once
// every key is read, so each such value is named.
TEST_F(ModelCfgIniTest, ValuesTheRecordCannotHoldAreRefused) {
    struct Case {
        const char* from;
        const char* to;
        const char* said;
    };
    const std::vector<Case> cases = {
        {"Product=7", "Product=256",
         "[Customer] Product=256 is not taken: Product takes a whole number from 0 to 255, decimal or 0x "
         "hex, other "
         "than 255 (which stands for a missing value)."},
        {"TimeDelay=65000", "TimeDelay=70000", "[LED Asynchronous] TimeDelay=70000 is not taken"},
        {"TimeDelay=65000", "TimeDelay=3x0", "[LED Asynchronous] TimeDelay=3x0 is not taken"},
        {"RightBoundOfLCam=65535", "RightBoundOfLCam=-5",
         "[Dilation Corner] RightBoundOfLCam=-5 is not taken"},
        {"Width=2147483647", "Width=-1",
         "[Resolution] Width=-1 is not taken: Width takes a whole number from 0 to 4294967295"},
        {"Width=-1920", "Width=2147483648", "[Active Area] Width=2147483648 is not taken"},
        {"InitY=-0.500000", "InitY=abc", "[Grid Point] InitY=abc is not taken"},
        {"InitY=-0.500000", "InitY=1e39", "[Grid Point] InitY=1e39 is not taken"},
        {"gain_x=1.25", "gain_x=x", "[Panel Mapping Information] gain_x=x is not taken"},
        {"factory_mode=abcdef12", "factory_mode=5g",
         "factory_mode=5g is not taken: factory_mode takes 1 to 8 hexadecimal digits, with or without 0x."},
        {"factory_mode=abcdef12", "factory_mode=123456789", "factory_mode=123456789 is not taken"},
        {"model_name=NINETEEN-CHARACTERS", "model_name=NINETEEN-CHARACTERS-AND-7",
         "[Model Information] model_name=NINETEEN-CHARACTERS-AND-7 has 25 characters, more than the 19 its "
         "field "
         "holds: it is not taken."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        kiv_model_cfg rec = layout1_sample(0x112);
        write_text(replaced(written(rec, false), c.from, c.to));
        platform::ProfileFile ini(path());
        FileValueReport report;
        std::string why;
        EXPECT_FALSE(read_model_cfg_ini(ini, rec, &why, &report));
        ASSERT_EQ(report.refusals().size(), 1u);
        EXPECT_NE(report.refusals()[0].find(c.said), std::string::npos) << report.refusals()[0];
        EXPECT_EQ(why, report.refusal_summary());
    }
    // Every refused value is named, not only the first.
    kiv_model_cfg rec = layout1_sample(0x112);
    std::string text = replaced(written(rec, false), "Product=7", "Product=256");
    write_text(replaced(text, "gain_x=1.25", "gain_x=x"));
    platform::ProfileFile ini(path());
    FileValueReport report;
    EXPECT_FALSE(read_model_cfg_ini(ini, rec, nullptr, &report));
    EXPECT_EQ(report.refusals().size(), 2u);
}

TEST_F(ModelCfgIniTest, KeysThatCanBeRejected) {
    struct Case {
        const char* from;
        const char* to;
    };
    for (const Case& c :
         {Case{"SerialNumber=0xbeef", "SerialNumber=0x270f"}, Case{"PID=0x3008", ""},
          Case{"PID=0x3008", "PID=9999"}, Case{"PID=0x3008", "PID=x"},
          Case{"PID=0x3008", "PID=75535"},  // 75535 & 0xFFFF = 9999
          Case{"Product=7", "Product=255"}, Case{"Product=7", "Product=511"}, Case{"Enabled=2", "Enabled="},
          Case{"TimeDelay=65000", "TimeDelay=9999"},
          Case{"Width=2147483647\r\nHeight", "Width=9999\r\nHeight"}, Case{"Height=1080", ""},
          Case{"gapX_mm=5", "gapX_mm=9999"}, Case{"DILATION_corner_size=7", "DILATION_corner_size=9999"},
          Case{"model_name=NINETEEN-CHARACTERS", "model_name=TWENTY-CHARACTERS-XY"},
          Case{"serial_num2=SN000001", "serial_num2=N/A"}, Case{"product_type2=TOUCH", ""}}) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        kiv_model_cfg rec = layout1_sample(0x112);
        EXPECT_FALSE(read_edited(rec, c.from, c.to));
    }
    // A width above 2^31 - 1 is written ("%u") and reads back as written.
    kiv_model_cfg rec = layout1_sample(0x112);
    codec::put_u32le(rec.bytes, layout1_off::resolution_width, 4000000000u);
    EXPECT_NE(written(rec, false).find("\r\nWidth=4000000000\r\n"), std::string::npos);
    EXPECT_TRUE(read_edited(rec, "Width=4000000000", "Width=4000000000"));
    EXPECT_EQ(get_u32le(rec.bytes, layout1_off::resolution_width), 4000000000u);
}

TEST_F(ModelCfgIniTest, ARejectedKeyLeavesTheFieldsReadBeforeItChanged) {
    kiv_model_cfg rec = layout1_sample(0x112);
    std::string text = written(rec, false);
    text = replaced(text, "VID=0x1209", "VID=0x0bad");
    text = replaced(text, "Product=7", "Product=");
    text = replaced(text, "TimeDelay=65000", "TimeDelay=1");
    write_text(text);
    EXPECT_FALSE(read_over(rec));
    EXPECT_EQ(get_u16le(rec.bytes, layout1_off::vid), 0x0bad);
    EXPECT_EQ(get_u16le(rec.bytes, layout1_off::led_async_time_delay), 65000);
    EXPECT_EQ(log_history(), "[Error] Customer / Product is missing or not accepted.\n");
}

TEST_F(ModelCfgIniTest, Version0x100NeitherWritesNorReadsThePanelMapping) {
    kiv_model_cfg rec = layout1_sample(0x100);
    const std::string text = written(rec, false);
    EXPECT_EQ(text.find("Panel Mapping"), std::string::npos);
    EXPECT_EQ(text.find("Factory Mode"), std::string::npos);
    // The sample already holds 0.1 and 0xABCDEF12 in these fields, so a reader that took the
    // appended keys would change the record and fail the comparison.
    write_text(
        text +
        "[Panel Mapping Information]\r\ndelta_x=9\r\n[Factory Mode Information]\r\nfactory_mode=11\r\n");
    ASSERT_TRUE(read_over(rec));
    EXPECT_EQ(rec, sample_as_read_back(0x100));
}

}  // namespace
}  // namespace kiv
