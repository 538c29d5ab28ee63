/*
 * Pins the byte format of the model configuration record: which versions are known, where each
 * checked field of the two layouts sits, how far an encoder may write, and what the built-in
 * tables contain. The codec tests fill a field struct, encode it into a record, compare raw bytes
 * against hand-written ones and then decode the record back. Others start from a patterned record
 * and send it through decode and encode, so a byte that belongs to no field shows up as a
 * difference. The tests of the transmitted form share a fixture that prepares one source record
 * and converts it before each test. Offsets and lengths are mostly written as plain numbers, so a
 * changed constant in the codec cannot silently move the expectation with it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "config/default_model_cfg.hpp"
#include "config/model_cfg.hpp"
#include "config/model_cfg_layout1.hpp"
#include "config/model_cfg_layout2.hpp"
#include "platform/module_vendor.hpp"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Puts the low byte first whatever the host's byte order is: 0x01020304 becomes 04 03 02 01.
Bytes le32(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}
// Compares floats by bit pattern, not by value: 1.5f is 0x3FC00000 and is expected as 00 00 C0 3F.
Bytes le32f(float v) { return le32(std::bit_cast<std::uint32_t>(v)); }
// Adds neither terminator nor padding. A caller that expects a whole 40-byte text field must
// append the zero units itself, up to 20 units.
Bytes utf16(std::u16string_view s) {
    Bytes out;
    for (char16_t c : s) {
        out.push_back(std::uint8_t(c));
        out.push_back(std::uint8_t(c >> 8));
    }
    return out;
}
// There is no range check, so off + len must not exceed the record's size.
Bytes slice(const kiv_model_cfg& rec, std::size_t off, std::size_t len) {
    return {rec.bytes.begin() + off, rec.bytes.begin() + off + len};
}
RecordText text(std::u16string_view s) {
    RecordText t{};
    // A literal of 20 or more characters fails the running test here, and the empty text is
    // returned, because a refused text leaves the target unchanged.
    EXPECT_TRUE(set_text_value(t, s));
    return t;
}

// A record whose every byte differs from its neighbours, so a field read from
// or written to a wrong offset shows.
kiv_model_cfg patterned() {
    kiv_model_cfg rec;
    // The sum is cut to eight bits, so offset 36 holds 255 and offset 37 holds 6. As 7 is odd, two
    // bytes are equal only if their offsets differ by a multiple of 256.
    for (std::size_t i = 0; i < kModelCfgSize; ++i) rec.bytes[i] = std::uint8_t(i * 7 + 3);
    return rec;
}

// The word is major * 256 + minor, so minor 0x12 with major 0x01 gives 0x112. The unknown words
// include a swapped pair (0x1301 for 0x113) and 0x104, which lies between known versions. The
// layout given for an unknown word is a filler that is not compared.
TEST(ModelCfgVersion, WordIsMajorByteThenMinorByte) {
    struct Case {
        std::uint8_t minor, major;
        std::uint16_t word;
        bool known;
        ModelCfgLayout layout;
    };
    for (auto c : {Case{0x00, 0x01, 0x100, true, ModelCfgLayout::layout1},
                   Case{0x01, 0x01, 0x101, true, ModelCfgLayout::layout1},
                   Case{0x02, 0x01, 0x102, true, ModelCfgLayout::layout2},
                   Case{0x03, 0x01, 0x103, true, ModelCfgLayout::layout2},
                   Case{0x12, 0x01, 0x112, true, ModelCfgLayout::layout1},
                   Case{0x13, 0x01, 0x113, true, ModelCfgLayout::layout1}, Case{0x01, 0x00, 0x001, false, {}},
                   Case{0x04, 0x01, 0x104, false, {}}, Case{0x01, 0x13, 0x1301, false, {}}}) {
        kiv_model_cfg rec;
        rec.bytes[2] = c.minor;
        rec.bytes[3] = c.major;
        EXPECT_EQ(rec.version(), c.word);
        const ModelCfgVersionInfo* info = model_cfg_version_info(rec.version());
        // Covers both outcomes: for an unknown word info is expected to be null, which is why the
        // layout check below is conditional. A mismatch ends the test, so the remaining cases do
        // not run.
        ASSERT_EQ(info != nullptr, c.known) << std::hex << c.word;
        if (info) {
            EXPECT_EQ(info->layout, c.layout) << std::hex << c.word;
        }
    }
}

// Extent, algorithm block and write form are independent properties: 0x112 and 0x113 share a write
// form but differ in extent, while 0x102 and 0x103 share the extent and differ in the other two.
TEST(ModelCfgVersion, TableSaysWhatEachVersionCarriesAndHowItIsWritten) {
    using W = ModelCfgWriteForm;
    struct Case {
        std::uint16_t word;
        Layout1Extent extent;
        bool algo_block;
        W write_form;
    };
    for (auto c : {Case{0x100, Layout1Extent::base, false, W::none},
                   Case{0x101, Layout1Extent::panel_mapping, false, W::first_305_bytes},
                   Case{0x102, Layout1Extent::base, false, W::transmitted_v102},
                   Case{0x103, Layout1Extent::base, true, W::whole_restamped},
                   Case{0x112, Layout1Extent::panel_mapping, false, W::whole_unchanged},
                   Case{0x113, Layout1Extent::ue_param, false, W::whole_unchanged}}) {
        const ModelCfgVersionInfo* info = model_cfg_version_info(c.word);
        ASSERT_NE(info, nullptr);
        // The extent is asked for by version word, not through info, and layout 2 versions get an
        // answer too: base.
        EXPECT_EQ(layout1_extent(c.word), c.extent) << std::hex << c.word;
        EXPECT_EQ(info->algo_block, c.algo_block) << std::hex << c.word;
        EXPECT_EQ(info->write_form, c.write_form) << std::hex << c.word;
    }
    // An unknown word yields the base extent and not an error, so the result says nothing about
    // whether the version is known.
    EXPECT_EQ(layout1_extent(0x104), Layout1Extent::base);
}

// The values are set as whole words but checked as bytes and as separate version parts, so a
// setter and getter that swap bytes in the same way would still be caught.
TEST(ModelCfgRecord, HeadAccessors) {
    kiv_model_cfg rec;
    rec.set_length(0x0131);
    rec.set_version(0x113);
    EXPECT_EQ(slice(rec, 0, 4), (Bytes{0x31, 0x01, 0x13, 0x01}));
    EXPECT_EQ(rec.length(), 0x0131);
    EXPECT_EQ(rec.minor_version(), 0x13);
    EXPECT_EQ(rec.major_version(), 0x01);
}

TEST(RecordTextField, NineteenCharactersFitTwentyDoNot) {
    // Starts with a value so that the first assignment has to replace something and the refused
    // one has something to leave alone.
    RecordText t = text(u"old");
    EXPECT_TRUE(set_text_value(t, u"0123456789012345678"));
    EXPECT_EQ(t[18], u'8');
    EXPECT_EQ(t[19], 0);
    EXPECT_FALSE(set_text_value(t, u"01234567890123456789"));
    EXPECT_EQ(text_value(t), u"0123456789012345678");  // unchanged
    // A field filled to its last unit is valid input for the reader, which has to stop at the
    // field's end and not run on looking for a zero.
    RecordText full;
    full.fill(u'x');
    EXPECT_EQ(text_value(full).size(), 20u);  // no terminator: all 20 count
}

// Layout 1 ------------------------------------------------------------------

struct FieldBytes {
    // The name serves only the failure message. The length of the expected bytes decides how much
    // of the record is compared.
    const char* name;
    std::size_t offset;
    Bytes bytes;
};

// Most multi-byte values have differing bytes, so a swapped byte order changes the result, and
// negative numbers check that the sign survives. Both encoding and the round trip use this sample.
ModelCfgLayout1 layout1_sample() {
    ModelCfgLayout1 f;
    // 0x0195 is 405, the end of the last ue_param entry: 325 + 20 * 4.
    f.length = 0x0195;
    f.minor_version = 0x13;
    f.major_version = 0x01;
    f.pid = 0x3008;
    f.vid = 0x1234;
    f.product = 7;
    f.serial_number = 0xBEEF;
    f.led_async_enabled = 1;
    f.led_async_time_delay = 0x0203;
    f.auto_refresh_enabled = 1;
    f.resolution_width = 0x00007FFF;
    f.resolution_height = 0x01020304;
    f.active_area_width = -2;
    f.active_area_height = 268;
    f.grid_init_x = 1.5f;
    f.grid_step_y = -0.25f;
    f.dark_threshold = 0x52;
    f.right_bound_of_lcam = 0xA1B2;
    f.start_gain = 0x6768;
    f.explt_pixel = 2.0f;
    f.lcam_x = -100;
    f.rcam_y = 0x11223344;
    f.dark_erosion_lvl = 0x5C;
    f.grid_offset = -1;
    f.dilation_corner_size = 0x65;
    f.model_name = text(u"Model-A");
    f.serial_num2 = text(u"SN42");
    f.delta_x = 0.5f;
    f.gain_y = 1.25f;
    f.factory_mode = 0xCAFEF00D;
    f.ue_param[0] = -7;
    f.ue_param[19] = 0x01020304;
    return f;
}

// The fields are packed without alignment: SerialNumber starts at 9, Resolution Width at 15. A
// plain struct laid over the bytes would therefore not match.
TEST(ModelCfgLayout1Codec, FieldsSitAtTheirOffsets) {
    kiv_model_cfg rec;
    // The widest extent is needed here, because the cases reach as far as UE_Param[19] at offset
    // 401.
    encode_layout1(layout1_sample(), Layout1Extent::ue_param, rec);
    const FieldBytes cases[] = {
        {"length, versions", 0, {0x95, 0x01, 0x13, 0x01}},
        {"PID before VID", 4, {0x08, 0x30, 0x34, 0x12}},
        {"Product, odd SerialNumber", 8, {0x07, 0xEF, 0xBE}},
        {"LED and refresh", 11, {0x01, 0x03, 0x02, 0x01}},
        {"Resolution Width at 15", 15, {0xFF, 0x7F, 0x00, 0x00, 0x04, 0x03, 0x02, 0x01}},
        {"Active Area Width signed", 23, le32(std::uint32_t(-2))},
        {"Active Area Height", 27, le32(268)},
        {"InitX", 31, le32f(1.5f)},
        {"StepY", 43, le32f(-0.25f)},
        {"Dark_Threshold", 52, {0x52}},
        {"RightBoundOfLCam at 53", 53, {0xB2, 0xA1}},
        {"StartGain at 67", 67, {0x68, 0x67}},
        {"expltPixel", 69, le32f(2.0f)},
        {"LCamX", 73, le32(std::uint32_t(-100))},
        {"RCamY", 85, le32(0x11223344)},
        {"dark_erosion_lvl", 92, {0x5C}},
        {"grid_Offset", 93, le32(0xFFFFFFFF)},
        {"DILATION_corner_size", 101, le32(0x65)},
        {"model_name", 105, utf16(std::u16string(u"Model-A") + std::u16string(13, u'\0'))},
        {"serial_num2", 265, utf16(std::u16string(u"SN42") + std::u16string(16, u'\0'))},
        {"delta_x", 305, le32f(0.5f)},
        {"gain_y", 317, le32f(1.25f)},
        {"factory_mode", 321, le32(0xCAFEF00D)},
        {"UE_Param[0]", 325, le32(std::uint32_t(-7))},
        {"UE_Param[19]", 401, le32(0x01020304)},
    };
    for (const auto& c : cases) EXPECT_EQ(slice(rec, c.offset, c.bytes.size()), c.bytes) << c.name;
    // Also covers the fields that have no entry in the table above, as the whole structs are
    // compared.
    EXPECT_EQ(decode_layout1(rec), layout1_sample());
}

// A gap between two fields would stay zero in the rebuilt record and differ from the pattern, so
// equality shows that the fields cover the range completely.
TEST(ModelCfgLayout1Codec, DecodeThenEncodeCoversEveryByteUpToUeParamAndNoMore) {
    const kiv_model_cfg source = patterned();
    kiv_model_cfg rebuilt;
    encode_layout1(decode_layout1(source), Layout1Extent::ue_param, rebuilt);
    EXPECT_EQ(slice(rebuilt, 0, kLayout1UeParamEnd), slice(source, 0, kLayout1UeParamEnd));
    EXPECT_TRUE(std::all_of(rebuilt.bytes.begin() + kLayout1UeParamEnd, rebuilt.bytes.end(),
                            [](std::uint8_t b) { return b == 0; }));
}

TEST(ModelCfgLayout1Codec, ExtentLimitsWhatIsWritten) {
    struct Case {
        Layout1Extent extent;
        std::size_t end;
    };
    // Decoding takes no extent and fills the fields of the whole layout, so one decoded struct
    // serves all three cases. Limiting is the encoder's task.
    const ModelCfgLayout1 fields = decode_layout1(patterned());
    for (auto c : {Case{Layout1Extent::base, kLayout1BaseBytes},
                   Case{Layout1Extent::panel_mapping, kLayout1PanelMappingEnd},
                   Case{Layout1Extent::ue_param, kLayout1UeParamEnd}}) {
        kiv_model_cfg rec;
        // The filler makes untouched bytes recognisable. With zeros, an encoder that clears the
        // tail could not be told from one that leaves it alone.
        rec.bytes.fill(0xEE);
        encode_layout1(fields, c.extent, rec);
        EXPECT_EQ(slice(rec, 0, c.end), slice(patterned(), 0, c.end)) << c.end;
        EXPECT_TRUE(std::all_of(rec.bytes.begin() + c.end, rec.bytes.end(), [](auto b) { return b == 0xEE; }))
            << "bytes kept from " << c.end;
    }
}

// Layout 2 ------------------------------------------------------------------

TEST(ModelCfgLayout2Codec, FieldsSitAtTheirOffsets) {
    ModelCfgLayout2 f;
    f.length = 4096;
    f.minor_version = 0x03;
    f.major_version = 0x01;
    // Layout 2 stores VID first and PID second, the reverse of layout 1.
    f.vid = 0x1234;
    f.pid = 0x3008;
    f.bcd_device = 0x0102;
    f.model_name = text(u"M");
    // Nineteen characters and one zero unit fill the 40 bytes from 170 exactly, up to led_async at
    // 210.
    f.serial_num = text(u"0123456789012345678");
    f.led_async = 1;
    f.led_delay_us = 0xABCD;
    f.update_refresh = 2;
    f.resolution_x = 0x7FFF;
    f.physical_y = 0x010C;
    f.sensor_reg_table[0] = 0x03;
    // The table has 288 bytes, so index 287 lands at 222 + 287 = 509, the last byte this layout
    // writes.
    f.sensor_reg_table[287] = 0x7F;
    kiv_model_cfg rec;
    encode_layout2(f, rec);
    const FieldBytes cases[] = {
        {"head", 0, {0x00, 0x10, 0x03, 0x01}},
        {"VID before PID, bcdDevice", 4, {0x34, 0x12, 0x08, 0x30, 0x02, 0x01}},
        {"model_name", 10, utf16(std::u16string(u"M") + std::u16string(19, u'\0'))},
        {"serial_num", 170, utf16(std::u16string(u"0123456789012345678") + u'\0')},
        {"led_async, odd led_delay_us, update_refresh", 210, {0x01, 0xCD, 0xAB, 0x02}},
        {"resolutionX", 214, {0xFF, 0x7F}},
        {"physicalY", 220, {0x0C, 0x01}},
        {"first sensor entry", 222, {0x03}},
        {"last sensor entry byte", 509, {0x7F}},
    };
    for (const auto& c : cases) EXPECT_EQ(slice(rec, c.offset, c.bytes.size()), c.bytes) << c.name;
    EXPECT_EQ(decode_layout2(rec), f);
}

// The sensor table ends at 222 + 288 = 510. Bytes from there on belong to the caller and must
// survive an encode, here as 0xEE.
TEST(ModelCfgLayout2Codec, EncodeCoversTheHeadToTheSensorTableAndKeepsTheRest) {
    const kiv_model_cfg source = patterned();
    kiv_model_cfg rec;
    rec.bytes.fill(0xEE);
    encode_layout2(decode_layout2(source), rec);
    EXPECT_EQ(slice(rec, 0, 510), slice(source, 0, 510));
    EXPECT_TRUE(std::all_of(rec.bytes.begin() + 510, rec.bytes.end(), [](auto b) { return b == 0xEE; }));
}

// Transmitted form of version 0x102 -------------------------------------------

class ModelCfgToV102 : public ::testing::Test {
protected:
    // The pattern has to come first, since it overwrites the whole record, and the conversion
    // last, since it reads the finished source.
    void SetUp() override {
        src = patterned();
        src.set_length(4096);
        src.set_version(0x102);
        // A short text with leftovers behind its terminator, and one without terminator.
        put_text(src.bytes, layout2_off::bar_code, RecordText{u'A', u'B', 0, u'Z', u'Z'});
        RecordText full;
        full.fill(u'q');
        put_text(src.bytes, layout2_off::serial_num, full);
        model_cfg_to_v102(dst, src);
    }
    kiv_model_cfg src;
    kiv_model_cfg dst;
};

// The source says 4096, so the length bytes prove the replacement. 3582 is 222 head bytes, 3072
// block bytes and 288 sensor bytes.
TEST_F(ModelCfgToV102, HeadIsFixedWhateverTheSourceSaid) {
    EXPECT_EQ(slice(dst, 0, 4), (Bytes{0xFE, 0x0D, 0x02, 0x01}));  // 3582, minor 2, major 1
}

// Bytes 4 to 9 hold VID, PID and bcdDevice, bytes 210 to 221 the fields from led_async to
// physicalY. The texts compared here still hold the pattern, which contains no zero unit, so each
// counts as 20 units.
TEST_F(ModelCfgToV102, IdentityAndPanelFieldsKeepTheirOffsets) {
    EXPECT_EQ(slice(dst, 4, 6), slice(src, 4, 6));
    EXPECT_EQ(slice(dst, 210, 12), slice(src, 210, 12));
    for (std::size_t off : {layout2_off::model_name, layout2_off::manufacturer, layout2_off::product_type})
        EXPECT_EQ(text_value(get_text(dst.bytes, off)), text_value(get_text(src.bytes, off))) << off;
}

// The two Z units behind the terminator must not reach the output, where the rest of the field is
// zero. The text without terminator is copied in full, all 20 units.
TEST_F(ModelCfgToV102, TextsAreCopiedUpToTheirTerminatorOnly) {
    EXPECT_EQ(slice(dst, layout2_off::bar_code, 40),
              utf16(std::u16string(u"AB") + std::u16string(18, u'\0')));
    EXPECT_EQ(slice(dst, layout2_off::serial_num, 40), utf16(std::u16string(20, u'q')));
}

// In the source the table starts at 222. In the output that place belongs to the 3072-byte block,
// so sensor bytes left there would break the zero check.
TEST_F(ModelCfgToV102, SensorTableMovesBehindTheAlgorithmBlockAndTheBlockIsLeftZero) {
    EXPECT_EQ(slice(dst, v102_tx_off::sensor_reg_table, 288), slice(src, layout2_off::sensor_reg_table, 288));
    EXPECT_EQ(slice(dst, 222, 3072), Bytes(3072, 0));
    EXPECT_EQ(slice(dst, kV102TxLength, kModelCfgSize - kV102TxLength),
              Bytes(kModelCfgSize - kV102TxLength, 0));
}

// Built-in default tables -------------------------------------------------------

TEST(DefaultModelCfg, SizesNamesAndFixedHead) {
    // The vendor id comes from the platform, so its two bytes are computed and not written as
    // literals.
    const std::uint16_t v = platform::kModuleVendorId;
    const std::uint8_t vl = std::uint8_t(v), vh = std::uint8_t(v >> 8);
    struct Case {
        DefaultModelCfgTable table;
        const char* name;
        std::size_t size;
        Bytes head;  // bytes 0..7
    };
    // The first two bytes repeat the table's size: DC 00 is 220, 31 01 is 305, FE 0D is 3582. V1.1
    // follows layout 1 with PID before VID, while the other two have VID first.
    const Case cases[] = {
        {DefaultModelCfgTable::v1_0_2, "V1.0_2", 220, {0xDC, 0x00, 0x00, 0x01, vl, vh, 0x01, 0x30}},
        {DefaultModelCfgTable::v1_1, "V1.1", 305, {0x31, 0x01, 0x01, 0x00, 0x01, 0x00, vl, vh}},
        {DefaultModelCfgTable::v1_2, "V1.2", 3582, {0xFE, 0x0D, 0x02, 0x01, vl, vh, 0x01, 0x30}},
        {DefaultModelCfgTable::none, "No need", 0, {}},
    };
    for (const auto& c : cases) {
        const auto bytes = default_model_cfg_bytes(c.table);
        EXPECT_STREQ(default_model_cfg_name(c.table), c.name);
        // Must stop the test on a mismatch, because the comparison below reads head.size() bytes
        // from the table without a check.
        ASSERT_EQ(bytes.size(), c.size) << c.name;
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + c.head.size()), c.head) << c.name;
        const kiv_model_cfg rec = default_model_cfg_record(c.table);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), rec.bytes.begin())) << c.name;
        EXPECT_TRUE(std::all_of(rec.bytes.begin() + c.size, rec.bytes.end(), [](auto b) { return b == 0; }))
            << c.name << ": zeros behind the table";
    }
}

TEST(DefaultModelCfg, TablesReadBackInTheirLayouts) {
    // This table has text offsets of its own and is read from the raw bytes, not through either
    // layout decoder.
    const auto early = default_model_cfg_bytes(DefaultModelCfgTable::v1_0_2);
    EXPECT_EQ(text_value(get_text(early, v1_0_2_off::model_name)), u"Optical Touch");
    EXPECT_EQ(get_text(early, v1_0_2_off::serial_num), RecordText{});

    const ModelCfgLayout1 v11 = decode_layout1(default_model_cfg_record(DefaultModelCfgTable::v1_1));
    EXPECT_EQ(v11.pid, 0x0001);
    EXPECT_EQ(v11.vid, platform::kModuleVendorId);
    EXPECT_EQ(text_value(v11.model_name), u"Optical Touch");

    const kiv_model_cfg v12 = default_model_cfg_record(DefaultModelCfgTable::v1_2);
    // Only the fields before offset 222 are meaningful here. From there on this form holds the
    // algorithm block, where layout 2 would read its sensor table.
    const ModelCfgLayout2 head = decode_layout2(v12);
    EXPECT_EQ(head.vid, platform::kModuleVendorId);
    EXPECT_EQ(head.pid, 0x3001);
    // Old-style algorithm block of version 1.2: length 1024, minor 2, major 1.
    EXPECT_EQ(slice(v12, 222, 4), (Bytes{0x00, 0x04, 0x02, 0x01}));
}

}  // namespace
}  // namespace kiv
