// The calibration record's versions and their working forms, the register
// list read as camera settings and built from them, and the parameter-name
// table, on byte buffers.
#include "config/cali_info.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "cali_test_support.hpp"
#include "codec/bytes.hpp"
#include "config/cali_param.hpp"
#include "config/cali_regs.hpp"
#include "config/record_fields.hpp"
#include "config/sensor_dsp.hpp"

namespace kiv {
namespace {

using test::sample_cali_record;

bool same_range(const kiv_cali_info& a, const kiv_cali_info& b, std::size_t from, std::size_t to) {
    return std::equal(a.begin() + from, a.begin() + to, b.begin() + from);
}
bool zero_range(const kiv_cali_info& a, std::size_t from, std::size_t to) {
    return std::all_of(a.begin() + from, a.begin() + to, [](std::uint8_t b) { return b == 0; });
}

TEST(CaliInfo, Version5BecomesAVersion6RecordWithTheIdentityMatrix) {
    const kiv_cali_info rec = sample_cali_record(5);
    kiv_cali_info work;
    work.fill(0xEE);
    ASSERT_TRUE(cali_info_to_work(work, rec));
    EXPECT_EQ(codec::get_u16le(work, 0), 1876);
    EXPECT_EQ(work[2], 6);
    EXPECT_EQ(work[3], 0);
    EXPECT_TRUE(same_range(work, rec, 4, 1840));
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_EQ(get_f32le(work, 1840 + 12 * r + 4 * c), r == c ? 1.0f : 0.0f) << r << c;
    EXPECT_TRUE(zero_range(work, 1876, work.size()));
}

TEST(CaliInfo, Version9BecomesAVersion10RecordWithOnlyTheSharedBytes) {
    const kiv_cali_info rec = sample_cali_record(9);
    kiv_cali_info work;
    work.fill(0xEE);
    ASSERT_TRUE(cali_info_to_work(work, rec));
    EXPECT_EQ(codec::get_u16le(work, 0), 8192);
    EXPECT_EQ(work[2], 10);
    EXPECT_EQ(work[3], sim::calibration_sample::v9_flags & 0x03);  // nf_cam only
    EXPECT_TRUE(same_range(work, rec, 347, 867));
    // No name is defined: the version 9 fields reach no named value.
    EXPECT_TRUE(zero_range(work, 4, 347));
    EXPECT_TRUE(zero_range(work, 867, work.size()));
}

TEST(CaliInfo, Versions6And10AreWorkedOnAsTheyAre) {
    for (std::uint8_t version : {6, 10}) {
        const kiv_cali_info rec = sample_cali_record(version);
        kiv_cali_info work{};
        ASSERT_TRUE(cali_info_to_work(work, rec)) << int(version);
        EXPECT_EQ(work, rec) << int(version);
        kiv_cali_info back = rec;
        work[400] ^= 0x5A;
        ASSERT_TRUE(cali_info_from_work(back, work));
        EXPECT_EQ(back, work) << int(version);
    }
}

TEST(CaliInfo, VersionsWithoutAWorkingFormAreRefused) {
    for (std::uint8_t version : {0, 7, 8, 11, 255}) {
        const kiv_cali_info rec = sample_cali_record(version);
        kiv_cali_info work;
        work.fill(0xEE);
        EXPECT_FALSE(cali_info_to_work(work, rec)) << int(version);
        EXPECT_TRUE(zero_range(work, 0, work.size())) << int(version);
        kiv_cali_info back = rec;
        EXPECT_FALSE(cali_info_from_work(back, work)) << int(version);
        EXPECT_EQ(back, rec) << int(version);
    }
    // Version 5 is read only: there is no way back.
    kiv_cali_info v5 = sample_cali_record(5);
    const kiv_cali_info work{};
    EXPECT_FALSE(cali_info_from_work(v5, work));
}

TEST(CaliInfo, Version9KeepsItsOwnFieldsOnTheWayBack) {
    const kiv_cali_info module = sample_cali_record(9);
    kiv_cali_info work{};
    ASSERT_TRUE(cali_info_to_work(work, module));
    // The operator's edits: nf_cam, an exposure, a matrix element.
    work[3] = 0x03;
    codec::put_u16le(work, 377, 1234);
    put_f32le(work, 383 + 36 + 12 + 8, -7.5f);
    kiv_cali_info rec = module;
    ASSERT_TRUE(cali_info_from_work(rec, work));
    EXPECT_EQ(codec::get_u16le(rec, 0), 1555);
    EXPECT_EQ(rec[2], 9);
    EXPECT_EQ(rec[3], (sim::calibration_sample::v9_flags & 0xFC) | 0x03);  // bits 2 to 7 the module's
    EXPECT_TRUE(same_range(rec, work, 347, 867));
    // Carried bytes, coefficients, positions, thresholds, selections and points:
    // the module's values, not zeros.
    EXPECT_TRUE(same_range(rec, module, 4, 347));
    EXPECT_TRUE(same_range(rec, module, 867, rec.size()));
}

TEST(CaliInfo, Version9FieldsTravelUnderTheirNamesWhenTheTableDefinesThem) {
    const test::DefinedCaliNames names({{0, "cam0_poly0_coe04"},
                                        {1, "cam1_poly1_coe05"},
                                        {2, "cam2_poly_sel"},
                                        {3, "jig_cam0_pt13_l"},
                                        {4, "jig_cam12_2_cali_pt10_wp"},
                                        {5, "cam3_pos_y"}});
    const kiv_cali_info module = sample_cali_record(9);
    kiv_cali_info work{};
    ASSERT_TRUE(cali_info_to_work(work, module));
    EXPECT_EQ(get_f32le(work, 1024), get_f32le(module, 12));                 // coefficient 4: slot 0
    EXPECT_EQ(get_f32le(work, 1028), get_f32le(module, 12 + 48 + 24 + 20));  // coefficient 5: slot 5
    EXPECT_EQ(get_f32le(work, 1032), static_cast<float>(module[344 + 2]));
    EXPECT_EQ(get_f32le(work, 1036), static_cast<float>(codec::get_u16le(module, 867 + 8 * 13)));
    EXPECT_EQ(get_f32le(work, 1040), get_f32le(module, 1379 + 88 + 8 * 10 + 4));
    EXPECT_EQ(get_f32le(work, 1044), get_f32le(module, 300 + 8 * 3 + 4));
    EXPECT_EQ(cali_param_tbl()[0].used, 1);
    EXPECT_EQ(cali_param_tbl()[6].used, 0);

    // Back: whole numbers truncated toward zero, kept in their bits; the weight
    // modulo 65536 as a float; what has no whole number gives 0.
    struct Back {
        float value;
        std::size_t index;
        std::size_t offset;
        int width;  // 1, 2 bytes, or 4 for a float
        double expected;
    };
    const Back cases[] = {
        {-2.75f, 0, 12, 4, -2.75},
        {257.9f, 2, 346, 1, 1},
        {-1.5f, 2, 346, 1, 255},
        {70000.9f, 3, 867 + 104, 2, 4464},
        {-1.7f, 4, 1379 + 88 + 84, 4, 65535},
        {std::numeric_limits<float>::quiet_NaN(), 4, 1379 + 88 + 84, 4, 0},
        {std::numeric_limits<float>::infinity(), 3, 867 + 104, 2, 0},
    };
    for (const Back& c : cases) {
        kiv_cali_info w = work;
        put_f32le(w, 1024 + 4 * c.index, c.value);
        kiv_cali_info rec = module;
        ASSERT_TRUE(cali_info_from_work(rec, w));
        const double got = c.width == 1   ? rec[c.offset]
                           : c.width == 2 ? codec::get_u16le(rec, c.offset)
                                          : get_f32le(rec, c.offset);
        EXPECT_EQ(got, c.expected) << c.value;
    }
}

TEST(CaliParamTable, FindsOnlyDefinedNamesInTheirFirst128Characters) {
    std::vector<std::uint8_t> values(kCaliNamedValuesBytes, 0);
    EXPECT_EQ(cali_param_find("cam0_thr"), -1);
    EXPECT_FALSE(cali_param_store(values, "cam0_thr", 1.5f));
    EXPECT_EQ(cali_param_fetch(values, "cam0_thr"), 0.0f);
    EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](std::uint8_t b) { return b == 0; }));

    const std::string long_name(128, 'n');
    const test::DefinedCaliNames names({{7, "cam0_thr"}, {9, "cam0_thr"}, {1791, long_name + "tail"}});
    EXPECT_EQ(cali_param_find("cam0_thr"), 7);  // the first of two
    EXPECT_EQ(cali_param_find(long_name + "other"), 1791);
    EXPECT_EQ(cali_param_find(long_name.substr(1)), -1);
    EXPECT_TRUE(cali_param_store(values, "cam0_thr", 1.5f));
    EXPECT_EQ(get_f32le(values, 28), 1.5f);
    EXPECT_EQ(cali_param_fetch(values, "cam0_thr"), 1.5f);
    EXPECT_TRUE(cali_param_store(values, long_name, -2.0f));
    EXPECT_EQ(get_f32le(values, 4 * 1791), -2.0f);
}

// A register list from entries (flags, register, value, mask).
std::vector<std::uint8_t> reg_list(std::initializer_list<sensor_reg_entry> entries) {
    std::vector<std::uint8_t> list(kCaliRegListBytes, 0);
    std::size_t at = 0;
    for (const auto& e : entries) {
        e.write(list, at);
        at += 4;
    }
    return list;
}

TEST(CaliRegs, ReadsBoundariesAndGainsPerCamera) {
    using S = cali_cam_settings;
    cali_cams_settings s;
    cali_regs_parse(s, reg_list({
                           {0x01, 7, 0x0F, 0xFF},  // camera 0 bound_l bits 0-7, in two entries
                           {0x01, 7, 0xF0, 0xFF},
                           {0x01, 8, 0x07, 0x03},     // bits 8 and 9; the mask drops bit 2
                           {0x02, 9, 0x62, 0xFF},     // camera 1 bound_r low, disabled
                           {0x23, 0x45, 0x12, 0x1F},  // camera 1 global gain
                           {0x22, 0x45, 0x3F, 0x1F},  // ... a later one replaces it
                           {0x25, 0x48, 0x0B, 0x0F},  // camera 2 high gains: cgh 3, ggh 2
                           {0x25, 0x44, 0x1F, 0x0F},  // camera 2 front gain
                           {0x27, 0x46, 0x05, 0x1F},  // camera 3: ignored
                           {0x11, 7, 0x44, 0xFF},     // kind 1: ignored
                           {0x21, 0x50, 0x33, 0xFF},  // a register no setting has
                       }));
    EXPECT_EQ(s[0][S::bound_l], (switch_item{1, 0x3FF}));
    EXPECT_EQ(s[1][S::bound_r], (switch_item{0, 0x62}));
    EXPECT_EQ(s[1][S::global_gain], (switch_item{0, 0x1F}));
    EXPECT_EQ(s[2][S::cgh], (switch_item{1, 3}));
    EXPECT_EQ(s[2][S::ggh], (switch_item{1, 2}));
    EXPECT_EQ(s[2][S::front_gain], (switch_item{1, 0x0F}));
    cali_cams_settings expected{};
    expected[0][S::bound_l] = {1, 0x3FF};
    expected[1][S::bound_r] = {0, 0x62};
    expected[1][S::global_gain] = {0, 0x1F};
    expected[2][S::cgh] = {1, 3};
    expected[2][S::ggh] = {1, 2};
    expected[2][S::front_gain] = {1, 0x0F};
    EXPECT_EQ(s, expected);  // nothing else was set
}

TEST(CaliRegs, BuildsEightEntriesPerCameraAndReadsThemBack) {
    using S = cali_cam_settings;
    cali_cams_settings s{};
    s[1][S::bound_l] = {1, 0x7FF};
    s[1][S::bound_r] = {0, 600};
    s[1][S::front_gain] = {1, 0x1F};
    s[1][S::global_gain] = {1, 0x12};
    s[1][S::color_gain] = {0, 0x08};
    s[1][S::ggh] = {1, 2};
    s[1][S::cgh] = {0, 3};
    std::vector<std::uint8_t> list(kCaliRegListBytes, 0xEE);
    cali_regs_build(list, s);
    const std::vector<std::uint8_t> camera1(list.begin() + 32, list.begin() + 64);
    EXPECT_EQ(camera1, (std::vector<std::uint8_t>{
                           0x03, 7,    0xFF, 0xFF, 0x03, 8,    0x07, 0x03,  // bound_l: value bytes unmasked
                           0x02, 9,    0x58, 0xFF, 0x02, 10,   0x02, 0x03,  // bound_r disabled
                           0x23, 0x44, 0x1F, 0x0F, 0x23, 0x45, 0x12, 0x1F,  // front, global gain
                           0x22, 0x46, 0x08, 0x1F, 0x23, 0x48, 0x0B, 0x0F,  // color gain; ggh or cgh enables
                       }));
    EXPECT_EQ(list[0], 0x00);  // camera 0 disabled, kind 0, register 7
    EXPECT_EQ(list[1], 7);
    EXPECT_EQ(list[64], 0x04);  // camera 2's first entry
    EXPECT_TRUE(std::all_of(list.begin() + 96, list.end(), [](std::uint8_t b) { return b == 0; }));

    cali_cams_settings back;
    cali_regs_parse(back, list);
    EXPECT_EQ(back[1][S::bound_l], (switch_item{1, 0x3FF}));  // the mask keeps 10 bits
    EXPECT_EQ(back[1][S::front_gain], (switch_item{1, 0x0F}));
    EXPECT_EQ(back[1][S::cgh], (switch_item{1, 3}));  // the shared entry's enable
    EXPECT_EQ(back[1][S::global_gain], s[1][S::global_gain]);
    EXPECT_EQ(back[1][S::color_gain], s[1][S::color_gain]);
    EXPECT_EQ(back[1][S::bound_r], s[1][S::bound_r]);
}

// A Set lays the file's settings over the module's list: what they do not
// change stays byte for byte, entries they cannot express included.
TEST(CaliRegs, UpdateRewritesOnlyTheEntriesOfChangedSettings) {
    using S = cali_cam_settings;
    const std::vector<std::uint8_t> held = reg_list({
        {0x01, 7, 0x64, 0xFF},     // camera 0 bound_l: 100 ...
        {0x01, 8, 0x05, 0x03},     // ... and bit 8 (bit 2 lies outside the mask): 356
        {0x07, 0x45, 0x1F, 0x1F},  // camera 3
        {0x23, 0x45, 0x11, 0x1F},  // camera 1 global gain 17
        {0x23, 0x45, 0x11, 0x1F},  // the same entry again
        {0x25, 0x50, 0x33, 0xFF},  // camera 2, a register no setting reads
        {0x15, 7, 0x44, 0xFF},     // camera 2, kind 1
    });
    cali_cams_settings s;
    cali_regs_parse(s, held);
    std::vector<std::uint8_t> list = held;
    EXPECT_TRUE(cali_regs_update(list, s));
    EXPECT_EQ(list, held);

    s[1][S::global_gain] = {0, 5};  // both of its entries
    s[2][S::front_gain] = {1, 9};   // none yet: added behind the last entry in use
    s[0][S::bound_l] = {1, 0x2FF};  // both registers, the high one without the stray bit
    list = held;
    EXPECT_TRUE(cali_regs_update(list, s));
    std::vector<std::uint8_t> expected = held;
    const std::vector<std::uint8_t> changed[] = {
        {0x01, 7, 0xFF, 0xFF},    {0x01, 8, 0x02, 0x03},    {0x07, 0x45, 0x1F, 0x1F},
        {0x22, 0x45, 0x05, 0x1F}, {0x22, 0x45, 0x05, 0x1F}, {0x25, 0x50, 0x33, 0xFF},
        {0x15, 7, 0x44, 0xFF},    {0x25, 0x44, 0x09, 0x0F},
    };
    for (std::size_t i = 0; i < std::size(changed); ++i)
        std::copy(changed[i].begin(), changed[i].end(),
                  expected.begin() + static_cast<std::ptrdiff_t>(4 * i));
    EXPECT_EQ(list, expected);

    // A list with no room for an entry that must be added is left as it was.
    std::vector<std::uint8_t> full(kCaliRegListBytes);
    for (std::size_t i = 0; i < full.size(); i += 4) sensor_reg_entry{0x07, 0x45, 0x01, 0x1F}.write(full, i);
    cali_cams_settings wanted{};
    wanted[0][S::cgh] = {1, 1};
    list = full;
    EXPECT_FALSE(cali_regs_update(list, wanted));
    EXPECT_EQ(list, full);
}

}  // namespace
}  // namespace kiv
