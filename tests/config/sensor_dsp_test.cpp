// The sensor DSP table of a layout-2 record and its "sensor dsp" section:
// which entries reach the file, and the entries a file gives back.
#include "config/sensor_dsp.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kivtool_program_run.hpp"

namespace kiv::test {
namespace {

using platform::ProfileFile;

kiv_model_cfg record_with(const std::vector<sensor_reg_entry>& entries) {
    kiv_model_cfg rec;
    for (std::size_t i = 0; i < rec.bytes.size(); ++i) rec.bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    rec.set_length(4096);
    rec.set_version(model_cfg_version::v103);
    for (std::size_t i = 0; i < kSensorRegEntries; ++i) put_sensor_reg_entry(rec, i, {});
    for (std::size_t i = 0; i < entries.size(); ++i) put_sensor_reg_entry(rec, i, entries[i]);
    return rec;
}

class SensorDsp : public ::testing::Test {
protected:
    SensorDsp()
        : dir("sensor-dsp-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())),
          path(dir.path() / "model_config.ini") {}

    // The section written from `rec`, as key=value lines.
    std::vector<std::string> written(const kiv_model_cfg& rec) {
        std::filesystem::remove(path);
        ProfileFile file(path);
        EXPECT_TRUE(write_sensor_dsp(file, rec));
        return file.lines();
    }
    std::string line_of(const std::vector<std::string>& lines, const std::string& key) {
        for (const auto& l : lines)
            if (l.starts_with(key + "=")) return l;
        return "(no " + key + ")";
    }
    // The record `rec` after reading a file whose section holds `lines`.
    kiv_model_cfg read_back(kiv_model_cfg rec, const std::string& lines) {
        dir.write("model_config.ini", "[sensor dsp]\r\n" + lines);
        ProfileFile file(path);
        EXPECT_TRUE(read_sensor_dsp(rec, file));
        return rec;
    }

    ScratchDir dir;
    std::filesystem::path path;
};

TEST_F(SensorDsp, WritesTheThirtyThreeKeysSettingBySetting) {
    const auto lines = written(record_with({}));
    ASSERT_EQ(lines.size(), 34u);
    EXPECT_EQ(lines[0], "[sensor dsp]");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 5),
              (std::vector<std::string>{"cam0_nf_dark=disable,0", "cam1_nf_dark=disable,0",
                                        "cam2_nf_dark=disable,0", "cam0_l_touch_thrd=disable,0"}));
    // Without a filter entry a camera shows the smallest filter.
    EXPECT_EQ(lines[25], "cam0_filter_1_3_5=disable,1");
    EXPECT_EQ(lines[33], "cam2_flip=disable,0");
}

TEST_F(SensorDsp, TableEntriesShownInTheFile) {
    const auto lines = written(record_with({
        {0x03, 0x12, 0xFF, 0x7F},  // enabled, camera 1: the masked value
        {0x02, 0x10, 0x05, 0x7F},  // camera 1 l_touch_thrd ...
        {0x03, 0x10, 0x06, 0x7F},  // ... and a later entry for it wins
        {0x06, 0x02, 0x09, 0x0F},  // camera 3: ignored
        {0x0B, 0x02, 0x09, 0x0F},  // camera 5: ignored
        {0x01, 0x55, 0x09, 0xFF},  // a register no setting has: ignored
        {0x21, 0x02, 0x09, 0x0F},  // kind 2 with a register other than the flip's: ignored
        {0x01, 0x08, 0x09, 0x0F},  // kind 0 with the flip's register: ignored
        {0x21, 0x08, 0x07, 0x03},  // camera 0 flip, masked to 3
        {0x03, 0x97, 0x01, 0x07},  // camera 1 filter code 1: size 3
        {0x05, 0x97, 0x02, 0x07},  // camera 2 filter code 2: size 5
        {0x01, 0x97, 0x07, 0x07},  // camera 0 filter code 7: size 1
        {0x01, 0x02, 0x0C, 0xFF},  // camera 0 nf_dark
    }));
    struct Case {
        const char* key;
        const char* line;
    };
    for (const auto& c :
         {Case{"cam1_d_touch_lvl", "cam1_d_touch_lvl=enable,127"},
          Case{"cam1_l_touch_thrd", "cam1_l_touch_thrd=enable,6"}, Case{"cam0_flip", "cam0_flip=enable,3"},
          Case{"cam1_filter_1_3_5", "cam1_filter_1_3_5=enable,3"},
          Case{"cam2_filter_1_3_5", "cam2_filter_1_3_5=enable,5"},
          Case{"cam0_filter_1_3_5", "cam0_filter_1_3_5=enable,1"},
          Case{"cam0_nf_dark", "cam0_nf_dark=enable,12"}, Case{"cam1_nf_dark", "cam1_nf_dark=disable,0"},
          Case{"cam2_nf_dark", "cam2_nf_dark=disable,0"}})
        EXPECT_EQ(line_of(lines, c.key), c.line);
}

TEST_F(SensorDsp, FileLinesBecomeTableEntries) {
    // Entries no key stands for (camera 3, camera 5, kind 1) around one that a key does.
    const kiv_model_cfg before = record_with({{0x07, 0x55, 0x01, 0xFF},
                                              {0x01, 0x10, 0x05, 0x7F},
                                              {0x0B, 0x02, 0x09, 0x0F},
                                              {0x11, 0x30, 0x02, 0xFF}});
    const kiv_model_cfg rec = read_back(before,
                                        "cam1_filter_1_3_5=enable,3\r\n"
                                        "cam0_flip=disable,2\r\n"
                                        "cam2_nf_dark=enable,15\r\n"
                                        "cam0_l_touch_thrd=enable,127\r\n"
                                        "cam2_filter_1_3_5=enable,5\r\n");
    struct Case {
        std::size_t slot;
        sensor_reg_entry entry;
    };
    for (const auto& c : {
             Case{19, {0x03, 0x97, 0x01, 0x07}},  // camera 1 filter size 3
             Case{10, {0x20, 0x08, 0x02, 0x03}},  // camera 0 flip
             Case{22, {0x05, 0x02, 0x0F, 0x0F}},  // camera 2 nf_dark
             Case{0, {0x00, 0x02, 0x00, 0x0F}},   // a missing key: disabled, 0
             Case{1, {0x01, 0x10, 0x7F, 0x7F}},
             Case{8, {0x00, 0x97, 0x00, 0x07}},   // a missing filter key: code 0 (size 1)
             Case{30, {0x05, 0x97, 0x02, 0x07}},  // size 5: code 2
             Case{32, {0x24, 0x08, 0x00, 0x03}},  // camera 2 flip, the last entry
             // The module's entries that the section does not show stay, in their order.
             Case{33, {0x07, 0x55, 0x01, 0xFF}},
             Case{34, {0x0B, 0x02, 0x09, 0x0F}},
             Case{35, {0x11, 0x30, 0x02, 0xFF}},
             Case{36, {0x00, 0x00, 0x00, 0x00}},  // the rest is zero
             Case{71, {0x00, 0x00, 0x00, 0x00}},
         })
        EXPECT_EQ(get_sensor_reg_entry(rec, c.slot), c.entry) << "slot " << c.slot;
    // Nothing outside the table changes.
    for (std::size_t i = 0; i < rec.bytes.size(); ++i) {
        if (i < layout2_off::sensor_reg_table || i >= layout2_off::sensor_reg_table + kSensorRegTableBytes) {
            ASSERT_EQ(rec.bytes[i], before.bytes[i]) << "byte " << i;
        }
    }
}

// A value the setting's register does not hold as written is refused, and the
// table stays as it was: the module applies the mask, so a value with bits
// outside it, or a filter size other than 1, 3 and 5, would be another value.
TEST_F(SensorDsp, AValueTheSettingDoesNotTakeIsRefusedAndTheTableStays) {
    const kiv_model_cfg before = record_with({{0x01, 0x10, 0x05, 0x7F}});
    for (const auto& [line, takes] : std::initializer_list<std::pair<const char*, const char*>>{
             {"cam0_flip=enabel,1", "enable,N or disable,N with N from 0 to 3"},  // would be disabled
             {"cam2_nf_dark=enable,300", "enable,N or disable,N with N from 0 to 15"},
             {"cam2_nf_dark=enable,16", "enable,N or disable,N with N from 0 to 15"},
             {"cam0_l_touch_thrd=enable,200", "enable,N or disable,N with N from 0 to 127"},
             {"cam0_nf_dark=Enable,5", "enable,N or disable,N with N from 0 to 15"},
             {"cam2_filter_1_3_5=enable,4", "enable,N or disable,N with N 1, 3 or 5"},
             {"cam1_m_erosion_lvl=enable,256", "enable,N or disable,N with N from 0 to 255"},
         }) {
        dir.write("model_config.ini",
                  std::string("[sensor dsp]\r\ncam1_nf_dark=enable,3\r\n") + line + "\r\n");
        ProfileFile file(path);
        kiv_model_cfg rec = before;
        FileValueReport report;
        EXPECT_FALSE(read_sensor_dsp(rec, file, &report)) << line;
        EXPECT_EQ(rec.bytes, before.bytes) << line;
        ASSERT_EQ(report.refusals().size(), 1u) << line;
        EXPECT_NE(
            report.refusals()[0].find(", line 3: [sensor dsp] " + std::string(line) + " is not taken: "),
            std::string::npos)
            << report.refusals()[0];
        EXPECT_TRUE(report.refusals()[0].ends_with(std::string(" takes ") + takes + "."))
            << report.refusals()[0];
    }
}

TEST_F(SensorDsp, ARebuiltTableRoundTripsThroughTheFile) {
    sensor_dsp_cams cams{};
    for (unsigned c = 0; c < kSensorDspCameras; ++c)
        for (std::size_t s = 0; s < kSensorDspSettings; ++s) {
            const std::uint8_t mask = kSensorDspSettingTable[s].mask;
            const auto value =
                s == kSensorDspFilterSetting ? 1 + 2 * ((c + s) % 3) : (c * 37 + s * 11) & mask;
            cams[c].items[s] = {static_cast<std::uint8_t>((c + s) % 2), static_cast<std::uint32_t>(value)};
        }
    kiv_model_cfg rec = record_with({});
    sensor_dsp_to_table(rec, cams);
    sensor_dsp_cams back;
    sensor_dsp_from_table(back, rec);
    EXPECT_EQ(back, cams);

    written(rec);
    kiv_model_cfg other = record_with({{0x01, 0x02, 0x03, 0x04}});
    ProfileFile file(path);
    ASSERT_TRUE(read_sensor_dsp(other, file));
    EXPECT_EQ(other, rec);
}

TEST_F(SensorDsp, WriterStopsAtTheFirstKeyThatCannotBeWritten) {
    ProfileFile file(dir.path() / "missing" / "model_config.ini");
    EXPECT_FALSE(write_sensor_dsp(file, record_with({})));
    EXPECT_FALSE(file.ok());
}

}  // namespace
}  // namespace kiv::test
