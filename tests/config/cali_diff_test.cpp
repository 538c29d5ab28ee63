// What a calibration Set would change, field by field, in the names and value
// texts of the file form: the fields edited and nothing else, entries of the
// register list no setting explains, and any other byte.
#include "config/cali_diff.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "cali_test_support.hpp"
#include "codec/bytes.hpp"
#include "config/record_fields.hpp"

namespace kiv {
namespace {

using Changes = std::vector<cali_change>;

TEST(CaliDiff, TheSameRecordShowsNoDifference) {
    for (std::uint8_t version : {6, 9, 10}) {
        const kiv_cali_info rec = test::sample_cali_record(version);
        EXPECT_EQ(cali_diff(rec, rec), Changes{}) << unsigned{version};
    }
}

TEST(CaliDiff, TheIniFormNamesItsKeysTheEntriesNoSettingExplainsAndOtherBytes) {
    const kiv_cali_info held = test::sample_cali_record(10);
    kiv_cali_info written = held;
    codec::put_u16le(written, 743, 5);  // nf_profile
    put_f32le(written, 383, 2.5f);      // post_cali0_11
    written[455 + 4 * 14 + 2] = 0x05;   // camera 1's global gain entry: its value
    written[455 + 4 * 8 + 2] = 0x10;    // camera 3's entry: no setting
    written[4] = 0x00;                  // a carried byte
    written[3] = 0xA9;                  // nf_cam 2 -> 1
    EXPECT_EQ(cali_diff(held, written), (Changes{
                                            {"nf_cam", "2", "1"},
                                            {"post_cali0_11", "+1.0010000467e+00", "+2.5000000000e+00"},
                                            {"cam1_global_gain", "enable,17", "enable,5"},
                                            {"nf_profile", "786", "5"},
                                            {"register[8]", "7 2 0x45 0x1f 0x1f", "7 2 0x45 0x10 0x1f"},
                                            {"byte[4]", "0xa0", "0x00"},
                                        }));
}

TEST(CaliDiff, AVersion9RecordIsComparedInTheIniForm) {
    const kiv_cali_info held = test::sample_cali_record(9);
    kiv_cali_info written = held;
    codec::put_u16le(written, 347, 7);  // cam0_middle_b_l
    written[344] = 5;                   // a polynomial selection: no key of the form
    EXPECT_EQ(cali_diff(held, written),
              (Changes{{"cam0_middle_b_l", "120", "7"}, {"byte[344]", "0x00", "0x05"}}));
}

TEST(CaliDiff, TheTextFormNamesEachValue) {
    const kiv_cali_info held = test::sample_cali_record(6);
    kiv_cali_info written = held;
    put_f32le(written, 252 + 8 * 3, 1.5f);        // table_b[3].x
    put_f32le(written, 4 + 8 * 30 + 4, -1.0f);    // table_a[30].y
    codec::put_u16le(written, 500 + 4, 41);       // camera 0 L-boundary
    codec::put_u16le(written, 512 + 2, 0xFFFE);   // camera 1 value B, signed
    put_f32le(written, 1840 + 12 * 2 + 4, 0.5f);  // matrix[2][1]
    written[1328 + 4 * 5 + 2] = 0x03;             // register entry 5's value
    written[1328 + 4 * 9] = 0x21;                 // an entry past the count
    written[511] = 0x5A;                          // camera 0's unused byte
    EXPECT_EQ(cali_diff(held, written), (Changes{
                                            {"table_b[3].x", "580.046875", "1.500000"},
                                            {"table_a[30].y", "11.750000", "-1.000000"},
                                            {"cam1_value_b", "-1011", "-2"},
                                            {"cam0_l_boundary", "40", "41"},
                                            {"matrix[2][1]", "0.015625", "0.500000"},
                                            {"register[5]", "2 2 0x44 0x07 0x0f", "2 2 0x44 0x03 0x0f"},
                                            {"register[9]", "0 0 0x00 0x00 0x00", "1 2 0x00 0x00 0x00"},
                                            {"byte[511]", "0x00", "0x5a"},
                                        }));
}

}  // namespace
}  // namespace kiv
