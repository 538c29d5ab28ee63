/*
 * Checks how firmware version texts are packed into one comparable number, and how the
 * version-string record is read from a module, brought to its wide form and compared with a
 * reference. Plain tests drive the parser alone. The fixture tests put a record built by
 * make_region into region, let the fake module's exchange handler answer from it, and judge the
 * result by the returned bytes, the count in reads and the log text. The handler shares region,
 * reads and fail_read_number with the tests, so they are set before the library is called. The
 * last two tests go through the simulator instead.
 */
#include "kivlib/version_str.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/bytes.hpp"
#include "fake_module_fixture.hpp"
#include "kivlib_sim_fixture.hpp"
#include "log/log.hpp"
#include "platform/clock.hpp"
#include "platform/hid_backend.hpp"
#include "sim/simulator.hpp"
#include "sim/trace.hpp"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A version-string region as the module stores it, in either record form.
Bytes make_region(std::uint16_t record_version, const std::string& boot, const std::string& normal,
                  const std::string& update) {
    // Every version but the 8-bit one gets the wide layout, unknown ones such as 0x102 included,
    // so a test can offer a well-formed record under a version the library must refuse.
    bool wide = record_version != kVerStrRecord8Bit;
    Bytes r(kVerStrRegionMax, 0);
    codec::put_u16le(r, 0, wide ? kVerStrWideSize : kVerStr8BitSize);
    codec::put_u16le(r, 2, record_version);
    const std::string* texts[] = {&boot, &normal, &update};
    for (int which = 0; which < 3; ++which) {
        const std::string& t = *texts[which];
        // No terminator is written; the zero fill ends each text. A text must fit its field, which
        // in the wide form holds 60 units: the fields at 124 and 244 lie 120 bytes apart.
        for (std::size_t i = 0; i < t.size(); ++i) {
            // Without the cast, a signed char would be sign-extended when widened: 0xE9 has to
            // become 0x00E9, not 0xFFE9.
            auto c = static_cast<std::uint8_t>(t[i]);
            if (wide)
                codec::put_u16le(r, ver_str_wide_offset(which) + 2 * i, c);
            else
                r[ver_str_8bit_offset(which) + i] = c;
        }
    }
    return r;
}

class VersionStrTest : public test::FakeModuleTest {
protected:
    void SetUp() override {
        FakeModuleTest::SetUp();
        // The handler looks at the members when it is called, so a test may replace region or
        // reset reads after SetUp.
        fake.exchange = [this](bool set, std::uint8_t* d, std::size_t len) {
            if (set || d[0] != kReportVerStr || len != kReportVerStrLen) return 32;
            // Counted before the failure check, so a failed read counts too and the first read is
            // number 1; a fail_read_number of 0 therefore matches none.
            ++reads;
            if (fail_read_number == reads) return 32;
            // The region follows the first 4 bytes of the report, so it must not outgrow len - 4.
            std::memcpy(d + 4, region.data(), region.size());
            return 0;
        };
    }

    // Boot and update keep fixed versions, which the comparison cases for those two selectors rely
    // on.
    void module_normal_version(const std::string& v) {
        region = make_region(kVerStrRecordWide, "1.0.0.1", v, "2.0.0.9");
    }

    Bytes region = make_region(kVerStrRecordWide, "1.0.0.1", "2.3.1311.2", "2.0.0.9");
    int reads = 0;
    int fail_read_number = 0;  // the n-th report-8 read fails (0: none)
};

// The last three fields take four decimal places each: 2.1.0925.1 is 2 * 10^12 + 1 * 10^8 + 925 *
// 10^4 + 1 = 2000109250001.
TEST(VersionNumber, ReferenceVersionsPackAsDocumented) {
    struct Case {
        std::string_view text;
        std::uint64_t number;
    };
    for (auto c : {Case{kFwVer2_1_0925_1, 2000109250001}, Case{kFwVer2_2_1103_1, 2000211030001},
                   Case{kFwVer2_3_1123_1, 2000311230001}, Case{kFwVer2_3_1204_1, 2000312040001},
                   Case{kFwVer2_3_1229_1, 2000312290001}, Case{kFwVer2_3_1311_2, 2000313110002}}) {
        std::uint64_t v = 0;
        ASSERT_TRUE(parse_fw_ver(&v, c.text)) << c.text;
        EXPECT_EQ(v, c.number) << c.text;
    }
}

TEST(VersionNumber, ParsesLikeAFormattedScan) {
    struct Case {
        const char* text;
        std::uint64_t number;
    };
    // 11030 needs five places, so its leading 1 adds to the second field: 2 | 0002 | 11030 | 0001
    // sums to 2000310300001.
    for (auto c : {Case{"2.2.11030.1", 2000310300001},   // spills into the next field's places
                   Case{"  2.2.1103.1", 2000211030001},  // leading blanks
                   Case{"2. 2.1103.1", 2000211030001},   // a field may start with blanks
                   Case{"2.2.1103.1 beta", 2000211030001}, Case{"0.0.0.0", 0}}) {
        std::uint64_t v = 1;
        ASSERT_TRUE(parse_fw_ver(&v, c.text)) << c.text;
        EXPECT_EQ(v, c.number) << c.text;
    }
    std::uint64_t v = 0;
    ASSERT_TRUE(parse_fw_ver(&v, "2.2.11030.1"));
    EXPECT_GT(v, pack_fw_ver(2, 3, 0, 0));
}

// A blank before a dot is refused although one after it is accepted. The output must keep its 7,
// so callers can rely on it being untouched after a failure.
TEST(VersionNumber, RejectsAnythingButFourFields) {
    for (const char* text : {"2.2.1103", "", "2.2.1103.", "2 .2.1103.1", "v2.2.1103.1", "2.2.x.1"}) {
        log_reset();
        std::uint64_t v = 7;
        EXPECT_FALSE(parse_fw_ver(&v, text)) << text;
        EXPECT_EQ(v, 7u);
        EXPECT_EQ(log_history(), "Fail to parse the version string [" + std::string(text) + "].\n");
    }
    // There is no fixture here to clear the log, so the last rejection message is removed by hand.
    log_reset();
}

TEST_F(VersionStrTest, RawReaderCopiesTheRegionAsStored) {
    // The pattern also overwrites the length and version words, so the copy can match only if the
    // reader does not interpret them.
    for (std::size_t i = 0; i < region.size(); ++i) region[i] = static_cast<std::uint8_t>(i * 7);
    kiv_ver_str rec;
    ASSERT_TRUE(kiv_get_version_str(handle, &rec));
    EXPECT_TRUE(std::equal(rec.bytes.begin(), rec.bytes.end(), region.begin()));
    EXPECT_TRUE(fake.sent.empty());
}

TEST_F(VersionStrTest, RawReaderLogsItsNameOnFailure) {
    fail_read_number = 1;
    kiv_ver_str rec;
    EXPECT_FALSE(kiv_get_version_str(handle, &rec));
    EXPECT_EQ(log_history(), "HidD_GetFeature() Error:[32]Broken pipe\r\n @ kiv_get_version_str()\r\n");
}

// The first word of the caller's buffer is the requested length. 1020 is accepted and 1021 is
// refused without a log line; on success the region's own bytes replace that word.
TEST_F(VersionStrTest, LengthReaderChecksTheLengthBeforeAnyTraffic) {
    for (std::size_t i = 0; i < region.size(); ++i) region[i] = static_cast<std::uint8_t>(i + 3);
    Bytes buffer(1024, 0xAA);
    codec::put_u16le(buffer, 0, 1021);
    EXPECT_FALSE(kiv_get_version_str_len(handle, buffer));
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(log_history(), "");

    codec::put_u16le(buffer, 0, 1020);
    ASSERT_TRUE(kiv_get_version_str_len(handle, buffer));
    EXPECT_TRUE(std::equal(region.begin(), region.end(), buffer.begin()));
    // The byte just past the 1020 requested keeps its filler, so the copy did not run over.
    EXPECT_EQ(buffer[1020], 0xAA);

    Bytes small(100, 0);
    codec::put_u16le(small, 0, 184);  // more than the buffer holds
    EXPECT_FALSE(kiv_get_version_str_len(handle, small));
    // Still the one read of the successful call: the refusal caused no further traffic.
    EXPECT_EQ(reads, 1);
}

TEST_F(VersionStrTest, EightBitRecordComesOutWide) {
    region = make_region(kVerStrRecord8Bit, "1.0.0.3", "2.1.0925.1", "caf\xE9 \x80");
    region[183] = 'Z';                                    // the last byte of the update field
    std::fill(region.begin() + 184, region.end(), 0xEE);  // beyond the record: never read
    kiv_ver_str out;
    // Filler that would show up in the full comparison below if the conversion left a byte
    // unwritten.
    out.bytes.fill(0xCC);
    ASSERT_TRUE(get_ver_str(handle, &out));
    EXPECT_EQ(reads, 2);  // the record version, then the record
    EXPECT_EQ(out.text(ver_which::boot), "1.0.0.3");
    EXPECT_EQ(out.text(ver_which::normal), "2.1.0925.1");
    // Byte 0x80 becomes the euro sign, as in Windows-1252, not U+0080. The text ends at the first
    // zero, so the 'Z' at the end of the field shows only in the byte comparison.
    EXPECT_EQ(out.wide_text(ver_which::update), u"caf\u00E9 \u20AC");

    Bytes expected = make_region(kVerStrRecordWide, "1.0.0.3", "2.1.0925.1", "caf\xE9 ");
    expected.resize(kVerStrWideSize);
    // The converted record keeps the 8-bit version number although its texts are now wide, while
    // its length word becomes the wide size.
    codec::put_u16le(expected, 2, 0x100);
    codec::put_u16le(expected, 244 + 2 * 5, 0x20AC);
    codec::put_u16le(expected, 244 + 2 * 59, u'Z');
    EXPECT_EQ(Bytes(out.bytes.begin(), out.bytes.end()), expected);
    EXPECT_EQ(log_history(), "");
}

TEST_F(VersionStrTest, WideRecordIsReadAsItIs) {
    region = make_region(kVerStrRecordWide, "1.0.0.1", "2.3.1311.2", "2.0.0.9");
    codec::put_u16le(region, 0, 0x7777);  // whatever the module says, the length word is its own
    // Unit 10 is the one right after the ten characters of "2.3.1311.2", so the text grows by one
    // character, which text() returns as three UTF-8 bytes.
    codec::put_u16le(region, 124 + 2 * 10, 0x4E2D);
    kiv_ver_str out;
    ASSERT_TRUE(get_ver_str(handle, &out));
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(codec::get_u16le(out.bytes, 0), 0x7777);
    EXPECT_EQ(out.record_version(), 0x101);
    EXPECT_EQ(out.text(ver_which::boot), "1.0.0.1");
    EXPECT_EQ(out.text(ver_which::normal), "2.3.1311.2\xE4\xB8\xAD");
    EXPECT_EQ(out.text(ver_which::update), "2.0.0.9");
    EXPECT_TRUE(std::equal(out.bytes.begin() + 2, out.bytes.end(), region.begin() + 2));
}

TEST_F(VersionStrTest, AStringFillingItsFieldStopsAtTheFieldEnd) {
    // Sixty units leave no zero in the boot field. A reader that looked only for a terminator
    // would run on into the normal version.
    region = make_region(kVerStrRecordWide, std::string(60, '9'), "2.3.1311.2", "x");
    kiv_ver_str out;
    ASSERT_TRUE(get_ver_str(handle, &out));
    EXPECT_EQ(out.text(ver_which::boot), std::string(60, '9'));
}

TEST_F(VersionStrTest, UnknownRecordVersionFailsSilently) {
    region = make_region(0x102, "1.0.0.1", "2.3.1311.2", "2.0.0.9");
    kiv_ver_str out;
    EXPECT_FALSE(get_ver_str(handle, &out));
    // The one read fetched the record version; the record itself is not asked for once that
    // version is unknown.
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(log_history(), "");
}

TEST_F(VersionStrTest, FailedReadsNameTheirFunctions) {
    struct Case {
        std::uint16_t record_version;
        int failing_read;
        const char* log;
    };
    for (auto c : {
             Case{kVerStrRecordWide, 1,
                  "HidD_GetFeature() Error:[32]Broken pipe\r\n @ _get_fw_ver_str_ver()\r\n"},
             Case{kVerStrRecordWide, 2, "HidD_GetFeature() Error:[32]Broken pipe\r\n @ get_ver_str()\r\n"},
             Case{kVerStrRecord8Bit, 2, "HidD_GetFeature() Error:[32]Broken pipe\r\n @ get_ver_str()\r\n"},
         }) {
        log_reset();
        // The count has to restart for each case. Left at 1 after the first case, the next version
        // read would be number 2 and fail in the wrong function.
        reads = 0;
        fail_read_number = c.failing_read;
        region = make_region(c.record_version, "1", "2", "3");
        kiv_ver_str out;
        EXPECT_FALSE(get_ver_str(handle, &out));
        EXPECT_EQ(log_history(), c.log) << "record " << c.record_version << ", read " << c.failing_read;
    }
}

TEST_F(VersionStrTest, ComparesTheModuleWithAReference) {
    struct Case {
        const char* module;
        std::string_view ref;
        int which;
        int result;
    };
    for (auto c :
         {Case{"2.2.1103.1", kFwVer2_2_1103_1, ver_which::normal, 0},
          Case{"2.2.1103.0", kFwVer2_2_1103_1, ver_which::normal, -1},
          Case{"2.2.11030.1", "2.3.0.0", ver_which::normal, 1},
          Case{"2.2.1103.2", kFwVer2_2_1103_1, 9, 1},  // an unknown selector means the normal code
          Case{"0.0.0.0", "2.0.0.9", ver_which::update, 0}, Case{"0.0.0.0", "1.0.0.0", ver_which::boot, 1}}) {
        module_normal_version(c.module);
        // 42 is no possible result, so a call that succeeds without storing one is caught.
        int out = 42;
        ASSERT_TRUE(kiv_fw_ver_cmp(&out, handle, c.which, c.ref)) << c.module << " vs " << c.ref;
        EXPECT_EQ(out, c.result) << c.module << " vs " << c.ref;
    }
}

TEST_F(VersionStrTest, BadReferenceFailsBeforeAnyTraffic) {
    int out = 42;
    EXPECT_FALSE(kiv_fw_ver_cmp(&out, handle, ver_which::normal, "2.2.1103"));
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(out, 42);
    // The parser's message comes first and the comparing function adds its own name behind it.
    EXPECT_EQ(log_history(), "Fail to parse the version string [2.2.1103].\n @ kiv_fw_ver_cmp()\r\n");
}

TEST_F(VersionStrTest, UnreadableOrUnparsableModuleVersionFails) {
    int out = 42;
    // get_ver_str refuses this version silently, so the comparison's own message is all the log
    // holds.
    region = make_region(0x0200, "1.0.0.1", "2.3.1311.2", "2.0.0.9");
    EXPECT_FALSE(kiv_fw_ver_cmp(&out, handle, ver_which::normal, kFwVer2_2_1103_1));
    EXPECT_EQ(log_history(), "Fail to get the version string.\n @ kiv_fw_ver_cmp()\r\n");

    log_reset();
    module_normal_version("2.2.1103");
    EXPECT_FALSE(kiv_fw_ver_cmp(&out, handle, ver_which::normal, kFwVer2_2_1103_1));
    EXPECT_EQ(log_history(), "Fail to parse the version string [2.2.1103].\n @ kiv_fw_ver_cmp()\r\n");
    EXPECT_EQ(out, 42);
}

// The same against the simulated module, whose record form follows its firmware generation.
using VersionStrSimTest = test::SimModuleTest;

// 2.2.1103.0 and 2.2.1103.1 sit on either side of the change from the 8-bit to the wide record.
// Both come out with length 364, because the 8-bit form is converted.
TEST_F(VersionStrSimTest, ReferenceVersionAgainstModulesOfBothGenerations) {
    struct Case {
        const char* normal;
        std::uint16_t record_version;
        int result;
    };
    for (auto c :
         {Case{"2.2.1103.1", 0x101, 0}, Case{"2.2.1103.0", 0x100, -1}, Case{"2.3.1311.2", 0x101, 1}}) {
        start(std::string(R"("versions": {"normal": ")") + c.normal + "\"}");
        kiv_ver_str rec;
        ASSERT_TRUE(get_ver_str(handle, &rec)) << log_history();
        EXPECT_EQ(rec.record_version(), c.record_version) << c.normal;
        EXPECT_EQ(rec.length(), 364);
        EXPECT_EQ(rec.text(ver_which::normal), c.normal);
        int out = 42;
        ASSERT_TRUE(kiv_fw_ver_cmp(&out, handle, ver_which::normal, kFwVer2_2_1103_1)) << log_history();
        EXPECT_EQ(out, c.result) << c.normal;
        // get_ver_str and the comparison each read the version and then the record, which makes 4.
        // The count also shows that start() begins a new trace for each case.
        EXPECT_EQ(sim->trace().gets(kReportVerStr).size(), 4u);  // two reads for each record
    }
}

TEST_F(VersionStrSimTest, RecordVersionOfNeitherFormFailsTheComparison) {
    start(R"("version_record_version": "0x0102")");
    int out = 42;
    EXPECT_FALSE(kiv_fw_ver_cmp(&out, handle, ver_which::normal, kFwVer2_2_1103_1));
    EXPECT_EQ(log_history(), "Fail to get the version string.\n @ kiv_fw_ver_cmp()\r\n");
    EXPECT_EQ(out, 42);
}

}  // namespace
}  // namespace kiv
