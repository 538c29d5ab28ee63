// The simulated module's calibration record end to end, through the device
// library and the real report bytes: what the module holds in each record
// version, writes it verifies, its faults, its saved state, and what a read
// and a write of a version 10 record cost.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cali_test_support.hpp"
#include "codec/bytes.hpp"
#include "codec/crc32.hpp"
#include "console_recorder_ui.hpp"
#include "kivlib/cali_transfer.hpp"
#include "kivlib/device_control.hpp"
#include "kivlib/flash.hpp"
#include "kivlib/fw_hdr.hpp"
#include "kivlib_sim_fixture.hpp"
#include "sim/calibration_record.hpp"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Record = std::array<std::uint8_t, kCaliInfoSize>;
using codec::get_f32le;
using codec::get_i16le;
using codec::get_u16le;
using codec::get_u32le;
using codec::put_f32le;
namespace cali_sample = sim::calibration_sample;

// Looks at the record from two sides: read() and write() go through the host's library and the
// reports, while area() and calibration_desc() take the module's flash and header directly.
// Comparing the two sides shows a fault that a read and a write could share and so hide.
class SimCalibrationTest : public test::SimModuleTest {
protected:
    // The module's record as the host reads it, through the selected reader.
    Record read() {
        Record rec{};
        // The length word goes in as 8192 and comes back as the record's own length, 1555 for
        // version 9 for example.
        codec::put_u16le(rec, 0, 8192);
        const cali_info_reader reader = select_get_cali_info(handle);
        EXPECT_NE(reader, nullptr);
        if (reader) {
            // A failed read is recorded but does not stop the test, because gtest's ASSERT macros
            // cannot be used in a function that returns a value.
            EXPECT_TRUE(reader(handle, rec)) << log_history();
        }
        return rec;
    }
    // Hands the writer's result back instead of expecting success, so tests of failing writes can
    // use it too. The writer is selected anew on each call.
    bool write(const Record& rec) {
        const cali_info_writer writer = select_set_cali_info(handle);
        EXPECT_NE(writer, nullptr);
        return writer && writer(handle, rec);
    }
    Bytes area(std::size_t n) { return test::cali_area_bytes(module().state().flash, n); }
    FwRegionDesc calibration_desc() {
        kiv_fw_hdr h;
        std::copy_n(module().state().device_info.begin(), kFwHdrSize, h.bytes.begin());
        return h.region(FwRegion::calibration);
    }
    // The header describes the stored record: its length word and its CRC.
    void expect_header_describes_the_record() {
        const FwRegionDesc d = calibration_desc();
        EXPECT_EQ(d.offset, test::kCaliArea);
        const Bytes stored = area(8192);
        EXPECT_EQ(d.length, get_u16le(stored, 0));
        // The CRC runs over the record's own length and not the whole area: 1555 bytes for version
        // 9, leaving out the erased bytes behind it.
        EXPECT_EQ(d.crc, calc_crc32(stored.data(), d.length));
    }
};

// Bytes [from, to) of the record carry the module's carried pattern.
void expect_carried(const Record& rec, std::size_t from, std::size_t to) {
    for (std::size_t at = from; at < to; ++at) {
        ASSERT_EQ(rec[at], cali_sample::carried(at)) << "carried byte " << at;
        // Buffers start out zeroed, so a carried byte must not be zero, or a byte the reader never
        // filled in could pass for one.
        ASSERT_NE(rec[at], 0) << at;
    }
}

// The camera index of each of `n` register entries from `at`, and whether a
// kind 2 entry of camera 3 and one of a register no setting reads are there.
struct RegisterListShape {
    bool camera3 = false;
    bool uncovered = false;
    bool other_kind = false;
    int cameras[3] = {};
};
// Each entry is four bytes. Bits 1 to 3 of the first hold the camera, its high four bits the kind,
// and the second byte is the register. For example 0x27, 0x50 gives camera (0x27 >> 1) & 7 = 3 and
// kind 2, and sets both camera3 and uncovered.
RegisterListShape shape_of(const Record& rec, std::size_t at, std::size_t n) {
    RegisterListShape s;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b0 = rec[at + 4 * i];
        const unsigned camera = (b0 >> 1) & 7, kind = b0 >> 4, reg = rec[at + 4 * i + 1];
        if (camera == 3) s.camera3 = true;
        // Camera numbers go up to 7 but only three are counted, so the test also keeps the index
        // inside the array.
        if (camera < 3) ++s.cameras[camera];
        if (kind == 2 && reg == 0x50) s.uncovered = true;
        if (kind == 1) s.other_kind = true;
    }
    return s;
}

void expect_v6_fields(const Record& rec, bool with_matrix) {
    // The last pair of the first table: 31 pairs of floats from offset 4 end at 4 + 8 * 31 = 252,
    // where the second table starts.
    EXPECT_EQ(get_f32le(rec, 4 + 8 * 30), cali_sample::point_a(30, false));
    EXPECT_EQ(get_f32le(rec, 252 + 8 * 5 + 4), cali_sample::point_b(5, true));
    EXPECT_EQ(get_i16le(rec, 500), -123);
    EXPECT_EQ(get_i16le(rec, 502), 456);
    EXPECT_EQ(get_u16le(rec, 504), 40);
    EXPECT_EQ(get_u16le(rec, 506), 600);
    EXPECT_EQ(get_u16le(rec, 508), 40000);
    EXPECT_EQ(rec[510], 200);
    EXPECT_EQ(get_i16le(rec, 514), -1011);
    EXPECT_EQ(rec[522], 17);
    EXPECT_EQ(get_f32le(rec, 524 + 8 * 99 + 4), cali_sample::point_c(99, true));
    // The count sits right behind the 100 pairs of the table at 524 (524 + 800 = 1324), and the
    // entries follow it.
    EXPECT_EQ(get_u32le(rec, 1324), 9u);
    const auto regs = shape_of(rec, 1328, 9);
    EXPECT_TRUE(regs.camera3 && regs.other_kind);
    EXPECT_GT(regs.cameras[0], 0);
    EXPECT_GT(regs.cameras[1], 0);
    EXPECT_EQ(get_u32le(rec, 1328 + 4 * 9), 0u) << "entries past the count are zero";
    if (with_matrix) {
        // Nine floats in rows of 12 bytes, from 1840 to 1876. They are the whole difference in
        // length between a version 5 and a version 6 record, so a version 5 record ends where they
        // would start.
        EXPECT_EQ(get_f32le(rec, 1840), 1.5f);
        EXPECT_EQ(get_f32le(rec, 1840 + 12 + 8), -2.0f);
        EXPECT_EQ(get_f32le(rec, 1872), 1.0f);
    } else {
        EXPECT_EQ(get_u32le(rec, 1840), 0xFFFFFFFFu) << "erased behind a version 5 record";
    }
}

// Bytes 347 to 866, shared by versions 9 and 10.
void expect_v10_shared_fields(const Record& rec) {
    EXPECT_EQ(get_u16le(rec, 347), 120);
    EXPECT_EQ(get_u16le(rec, 351), 140);
    EXPECT_EQ(get_u16le(rec, 353), 520);
    EXPECT_EQ(get_u16le(rec, 365 + 4), 622);
    EXPECT_EQ(get_u16le(rec, 377), 40000);
    EXPECT_EQ(get_u16le(rec, 381), 65535);
    EXPECT_EQ(get_f32le(rec, 383), cali_sample::post_cali(0, 0, 0));
    // Steps are 36 bytes for the first index, 12 for the second and 4 for the third, so (1, 2, 1)
    // is at 383 + 36 + 24 + 4 = 447. Two blocks of 36 end at 455, where the register list starts.
    EXPECT_EQ(get_f32le(rec, 383 + 36 + 12 * 2 + 4 * 1), cali_sample::post_cali(1, 2, 1));
    // 72 entries of four bytes fill 455 to 743, right up to the next field.
    const auto regs = shape_of(rec, 455, 72);
    EXPECT_TRUE(regs.camera3 && regs.uncovered && regs.other_kind);
    for (int c = 0; c < 3; ++c) EXPECT_GE(regs.cameras[c], 8) << c;
    // Camera 0's left boundary: register 7 then register 8 with bits outside its mask.
    EXPECT_EQ(Bytes(rec.begin() + 455, rec.begin() + 463), (Bytes{0x01, 7, 100, 0xFF, 0x01, 8, 0x05, 0x03}));
    EXPECT_EQ(get_u16le(rec, 743), 786);
    expect_carried(rec, 745, 867);
}

// Each case starts a module with its keys, then compares the whole buffer with the flash before it
// looks at single fields. The field checks read the ends of tables as well as their starts, since
// a wrong stride or count shows most clearly at the last element.
TEST_F(SimCalibrationTest, EveryRecordVersionReadsBackAsTheModuleHoldsIt) {
    struct Case {
        const char* keys;
        std::uint8_t version;
        std::uint16_t length;
        void (*fields)(const Record&);
    };
    const Case cases[] = {
        {R"("calibration_version": 5)", 5, 1840, [](const Record& r) { expect_v6_fields(r, false); }},
        {R"("calibration_version": 6)", 6, 1876, [](const Record& r) { expect_v6_fields(r, true); }},
        {R"("calibration_version": 6, "versions": {"normal": "2.2.1103.0"})", 6, 1876,
         [](const Record& r) { expect_v6_fields(r, true); }},
        {R"("calibration_version": 8)", 8, 8192, [](const Record& r) { expect_carried(r, 4, 8192); }},
        {R"("calibration_version": 9)", 9, 1555,
         [](const Record& r) {
             EXPECT_EQ(r[3], 0x55);
             expect_carried(r, 4, 12);
             EXPECT_EQ(get_f32le(r, 12), cali_sample::poly(0, 0, 0));
             // The last float of its table: 12 + 96 + 24 + 20 = 152, so it ends at 156, where the
             // carried bytes begin.
             EXPECT_EQ(get_f32le(r, 12 + 48 * 2 + 24 + 4 * 5), cali_sample::poly(2, 1, 5));
             expect_carried(r, 156, 300);
             EXPECT_EQ(get_f32le(r, 300), -15.5f);
             EXPECT_EQ(get_f32le(r, 300 + 8 * 3 + 4), -23.0f);
             EXPECT_EQ(get_f32le(r, 332 + 8), 0.45f);
             EXPECT_EQ(Bytes(r.begin() + 344, r.begin() + 347), (Bytes{0, 1, 1}));
             expect_v10_shared_fields(r);
             // Jig point 13 of camera 2, then the last points of both calibration point tables.
             EXPECT_EQ(get_u16le(r, 867 + 112 * 2 + 8 * 13), 10 + 45 * 13 + 2);
             EXPECT_EQ(get_u16le(r, 867 + 112 * 2 + 8 * 13 + 2), 20 + 45 * 13 + 2);
             EXPECT_EQ(get_f32le(r, 867 + 112 * 2 + 8 * 13 + 4), 1.0f + 0.125f * 13);
             // Each of these tables holds 11 points of 8 bytes for two cameras, 176 bytes in all.
             // The first runs from 1203 to 1379 and the second to 1555, which is the record's
             // length.
             EXPECT_EQ(get_u16le(r, 1203 + 88 + 8 * 10), 300 + 200 + 1);
             EXPECT_EQ(get_u16le(r, 1379 + 88 + 8 * 10 + 2), 410 + 200 + 2);
             EXPECT_EQ(get_f32le(r, 1379 + 88 + 8 * 10 + 4), 0.75f);
             EXPECT_EQ(r[1555], 0xFF) << "erased behind the record";
         }},
        {"", 10, 8192,
         [](const Record& r) {
             EXPECT_EQ(r[3], 0xAA);
             expect_carried(r, 4, 347);
             expect_v10_shared_fields(r);
             expect_carried(r, 867, 1024);
             EXPECT_EQ(get_f32le(r, 1024), 0.125f);
             // Value 1791 is the last of 1792 floats: 1024 + 4 * 1791 = 8188, so it ends exactly
             // at 8192.
             EXPECT_EQ(get_f32le(r, 1024 + 4 * 1791), cali_sample::named_value(1791));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        start(c.keys);
        const Record rec = read();
        EXPECT_EQ(get_u16le(rec, 0), c.length);
        EXPECT_EQ(rec[2], c.version);
        const Bytes stored = area(8192);
        // Covers the bytes behind a short record as well, so the reader has to deliver the erased
        // part of the area unchanged.
        EXPECT_TRUE(std::equal(rec.begin(), rec.end(), stored.begin()));
        expect_header_describes_the_record();
        c.fields(rec);
        EXPECT_EQ(log_history(), "");
    }
}

// The change falls between 2.2.1103.0 and 2.2.1103.1, so both sides of it are tried. The last case
// sets the version by hand: old firmware then holds a version 10 record, yet the older reader is
// still selected, which shows that the choice follows the firmware and not the record.
TEST_F(SimCalibrationTest, RecordVersionFollowsTheFirmwareGenerationUnlessGiven) {
    struct Case {
        const char* keys;
        std::uint8_t version;
        cali_info_reader reader;
    };
    for (const Case& c : {Case{"", 10, get_cali_info_newer_fw},
                          Case{R"("versions": {"normal": "2.2.1103.0"})", 6, kiv_get_cali_info_older_fw},
                          Case{R"("versions": {"normal": "2.2.1103.1"})", 10, get_cali_info_newer_fw},
                          Case{R"("versions": {"normal": "1.2.0330.4"}, "calibration_version": 10)", 10,
                               kiv_get_cali_info_older_fw}}) {
        SCOPED_TRACE(c.keys);
        start(c.keys);
        EXPECT_EQ(module().state().calibration_version, c.version);
        EXPECT_EQ(read()[2], c.version);
        EXPECT_EQ(select_get_cali_info(handle), c.reader);
    }
}

TEST_F(SimCalibrationTest, EditedRecordIsWrittenAndVerifiedByTheModule) {
    struct Case {
        const char* keys;
        std::size_t field;  // a 16-bit field to edit
    };
    // The fields lie at odd and even offsets and in records of different lengths. At 744 the edit
    // takes the high byte of the field at 743 together with the first carried byte behind it.
    for (const Case& c : {Case{"", 379},                                         // exposure, camera 1
                          Case{R"("calibration_version": 9)", 744},              // nf_profile, high byte
                          Case{R"("versions": {"normal": "2.2.1103.0"})", 504},  // left boundary, camera 0
                          Case{R"("versions": {"normal": "2.0.0801.1"}, "calibration_version": 10)", 1024}}) {
        SCOPED_TRACE(c.keys);
        start(c.keys);
        Record rec = read();
        const std::uint16_t length = get_u16le(rec, 0);
        // XOR with 0x0F0F changes both bytes whatever they held, so the edit can never be a write
        // of the old value. For the version 6 record, 40 (0x0028) at 504 becomes 0x0F27.
        codec::put_u16le(rec, c.field, static_cast<std::uint16_t>(get_u16le(rec, c.field) ^ 0x0F0F));
        // Clears what the read and the start left behind, so the closing log line can only come
        // from this write.
        log_clear();
        sim->clear_trace();
        ASSERT_TRUE(write(rec)) << log_history();
        EXPECT_TRUE(log_history().ends_with("The calibration checksum verified.\n"));
        EXPECT_TRUE(module().state().code_verified);
        expect_header_describes_the_record();
        EXPECT_EQ(calibration_desc().length, length);
        // The module sends back exactly what was written, nothing behind the record disturbed.
        const Record back = read();
        EXPECT_TRUE(std::equal(rec.begin(), rec.begin() + length, back.begin()));
    }
}

TEST_F(SimCalibrationTest, FullRecordWriteStaysInsideTheCalibrationArea) {
    start();
    // Taken before the write as the yardstick. Nine chunks of 1020 bytes reach 9180, which is 988
    // past the area's 8192, so a window of 1024 bytes would catch the whole overrun.
    const Bytes after_before(module().state().flash.begin() + test::kCaliArea + 8192,
                             module().state().flash.begin() + test::kCaliArea + 8192 + 1024);
    Record rec = read();
    put_f32le(rec, 1024 + 4 * 1791, -1.0f);  // the last bytes of the record, in the ninth chunk
    ASSERT_TRUE(write(rec)) << log_history();
    EXPECT_EQ(area(8192), Bytes(rec.begin(), rec.end()));
    const Bytes after(module().state().flash.begin() + test::kCaliArea + 8192,
                      module().state().flash.begin() + test::kCaliArea + 8192 + 1024);
    EXPECT_EQ(after, after_before) << "the ninth chunk's 988 stale bytes must not land behind the area";
}

TEST_F(SimCalibrationTest, ReportFourOutsideACalibrationReadIsRefused) {
    start();
    std::array<std::uint8_t, 1024> report{};
    // The first byte of the buffer names the report to fetch.
    report[0] = 4;
    EXPECT_FALSE(_get_feature(handle, report.data(), report.size())) << "a fetch before any read request";
    start(R"("mode": "update")");
    Record rec{};
    // Calls the reader directly, so the refusal comes from the read itself and selection plays no
    // part.
    EXPECT_FALSE(kiv_get_cali_info_older_fw(handle, rec)) << "the update code serves no calibration";
    EXPECT_TRUE(log_history().ends_with("[0x00000020]\n @ kiv_get_cali_info_r61()\r\n")) << log_history();
}

TEST_F(SimCalibrationTest, WrongOffsetFaultEndsTheReadCleanly) {
    start(R"("faults": {"calibration_skip_offset_at_chunk": 0})");
    Record rec{};
    codec::put_u16le(rec, 0, 8192);
    // Does not use read(), which would count the expected failure as a test failure.
    const cali_info_reader reader = select_get_cali_info(handle);
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(reader(handle, rec));
    // The reader checks the offset that comes with each chunk. With the fault at chunk 0 it
    // expects 0 but is told 1020, one chunk too far, and stops there instead of storing data in
    // the wrong place.
    EXPECT_EQ(log_history(), "report offset: 1020, offset: 0 @ get_cali_info_r156()\r\n");
    // The fault strikes every read, and only the reads.
    EXPECT_FALSE(reader(handle, rec));
    const Bytes before = area(8192);
    Record edited{};
    // The record to edit comes straight from flash, because no read can deliver it while the fault
    // is set.
    std::copy(before.begin(), before.end(), edited.begin());
    edited[500] ^= 1;
    EXPECT_TRUE(write(edited)) << log_history();
}

TEST_F(SimCalibrationTest, FailedChecksumTestIsNeverReportedAsSuccess) {
    start(R"("faults": {"fail_checks": ["calibration"]})");
    Record rec = read();
    rec[400] ^= 0xFF;
    log_clear();
    EXPECT_FALSE(write(rec));
    // The data did arrive, so only the module's own check can tell the host of the failure. The
    // log has to end with the error, and the word used for success must not turn up anywhere in
    // it.
    EXPECT_TRUE(log_history().ends_with("The calibration checksum error. @ set_cali_info_r156()\r\n"))
        << log_history();
    EXPECT_EQ(log_history().find("verified"), std::string::npos);
    // The module holds the new record and a header that describes it; only its check failed.
    expect_header_describes_the_record();
    EXPECT_FALSE(module().state().code_verified);
}

TEST_F(SimCalibrationTest, ModuleDroppingOffTheBusDuringTheWriteIsWrittenOnceItIsBack) {
    // The read before the write takes ten exchanges of report 4; the twelfth is the write's second chunk.
    start(R"("reset_off_bus_ms": 500, "faults": {"drop_off_bus_at": {"report": 4, "count": 12}})");
    Record rec = read();
    // The two edits lie on either side of the drop: byte 5 goes out before the module leaves,
    // while offset 1024 + 2400 = 3424 is past the first two chunks (2040 bytes) and has to arrive
    // after it is back.
    put_f32le(rec, 1024 + 4 * 600, 42.0f);  // in the third chunk
    rec[5] ^= 0xFF;                         // in the first
    log_clear();
    const std::uint64_t t0 = clock.now_ms();
    // The transport finds the module again a second later and the write goes on.
    ASSERT_TRUE(write(rec)) << log_history();
    // Virtual time: the 500 ms off the bus and the wait to find the module again both count.
    EXPECT_LT(clock.now_ms() - t0, 2000u);
    EXPECT_EQ(area(8192), Bytes(rec.begin(), rec.end()));
    EXPECT_EQ(calibration_desc().crc, calc_crc32(rec.data(), 8192));
}

TEST_F(SimCalibrationTest, ModuleDroppingOffTheBusForGoodEndsTheWriteCleanly) {
    start(R"("faults": {"drop_off_bus_at": {"report": 4, "count": 12, "for_good": true}})");
    Record rec = read();
    // Saved before the write, to tell afterwards which parts of the flash are still old.
    const Bytes old_record = area(8192);
    put_f32le(rec, 1024 + 4 * 600, 42.0f);  // in the third chunk
    rec[5] ^= 0xFF;                         // in the first
    log_clear();
    const std::uint64_t t0 = clock.now_ms();
    EXPECT_FALSE(write(rec));
    EXPECT_TRUE(log_history().ends_with(
        " @ set_fw_code()\r\nFail to set the firmware code. @ set_cali_info_r156()\r\n"))
        << log_history().substr(log_history().size() > 400 ? log_history().size() - 400 : 0);
    // These 100 seconds pass on the simulated clock, so the test does not really wait for them.
    // The exact figure pins the whole retry budget; a change to the number of retries or the pause
    // between them shows up here.
    EXPECT_EQ(log_history().find("verified"), std::string::npos);
    // The transport gave up once its retries were spent.
    EXPECT_EQ(clock.now_ms() - t0, 100u * 1000u);
    // The first chunk landed, the rest is the old record: the header's CRC no longer matches.
    const Bytes stored = area(8192);
    EXPECT_EQ(stored[5], rec[5]);
    // Compared as raw 32-bit words, so the test asks for identical bytes and not for equal floats.
    EXPECT_EQ(get_u32le(stored, 1024 + 4 * 600), get_u32le(old_record, 1024 + 4 * 600));
    // The flash now mixes old and new bytes, so neither the old record's CRC nor the new one's
    // fits it.
    EXPECT_NE(calibration_desc().crc, calc_crc32(stored.data(), 8192));
}

TEST_F(SimCalibrationTest, SavedStateKeepsTheCalibrationAreaAndItsKeys) {
    const auto path = std::filesystem::temp_directory_path() / "kiv-sim-calibration-state.json";
    start(R"("calibration_version": 9, "faults": {"calibration_skip_offset_at_chunk": 4})");
    Record rec{};
    codec::put_u16le(rec, 0, 8192);
    // Chunk 4 starts at 4 * 1020 = 4080, well behind the 1555 bytes of a version 9 record. The
    // fault still strikes, because the read goes on past the record's end to the 8192 bytes asked
    // for.
    ASSERT_FALSE(get_cali_info_newer_fw(handle, rec));  // the skip fault
    const Bytes old = area(8192);
    std::copy(old.begin(), old.end(), rec.begin());
    rec[350] ^= 0x33;
    ASSERT_TRUE(set_cali_info_newer_fw(handle, rec)) << log_history();
    // Set only after the write, which would otherwise fail its check. It gives the saved state a
    // second fault to bring back.
    module().state().faults.fail_checks.calibration = true;
    std::string error;
    ASSERT_TRUE(sim->save_state(path, &error)) << error;

    // Starts from the default scenario, whose calibration version is 10, so the 9 found below can
    // only have come from the file.
    auto fresh = sim::Simulator::with_default_scenario();
    ASSERT_TRUE(fresh->load_state(path, &error)) << error;
    std::filesystem::remove(path);
    EXPECT_EQ(fresh->module(0).state(), module().state());
    EXPECT_EQ(fresh->module(0).state().calibration_version, 9);
    const auto& flash = fresh->module(0).state().flash;
    EXPECT_TRUE(std::equal(rec.begin(), rec.begin() + 1555, flash.begin() + test::kCaliArea));
}

// Each case puts its keys into a scenario of one device and expects no simulator, plus an error
// that starts with the full path of the offending key. Only the start of the message is compared,
// so what follows it may change freely.
TEST_F(SimCalibrationTest, ScenarioKeysOfTheCalibrationAreChecked) {
    struct Case {
        const char* keys;
        const char* error;
    };
    const Case cases[] = {
        {R"("calibration_version": 256)",
         "devices[0].calibration_version: 256 is out of range (at most 255)"},
        {R"("calibration_version": -1)", "devices[0].calibration_version: expected an unsigned number"},
        {R"("faults": {"fail_checks": ["calibrat"]})", "devices[0].faults.fail_checks[0]: expected"},
        {R"("faults": {"calibration_skip_offset_at_chunk": "one"})",
         "devices[0].faults.calibration_skip_offset_at_chunk: \"one\" is not a number"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(sim::Simulator::from_json(std::string(R"({"devices": [{)") + c.keys + "}]}", &error),
                  nullptr);
        EXPECT_TRUE(error.starts_with(c.error)) << error;
    }
}

// What a Get and a Set of a version 10 record cost: the selection, the read,
// and for the Set the second selection and the write. Numbers for the report.
TEST_F(SimCalibrationTest, GetAndSetOfAVersion10RecordCost) {
    struct Cost {
        std::size_t reports;
        std::uint64_t ms;
    };
    // Runs on a freshly started module, so the trace and the clock difference belong to this one
    // read. With memo set, the log also goes to a paced console memo, which may cost time but must
    // not cost reports.
    auto get = [&](bool memo) {
        start();
        test::RecorderMemo window_memo;
        console::PacedMemo console_memo(window_memo);
        if (memo) log_attach_memo(&console_memo);
        const std::uint64_t t0 = clock.now_ms();
        const Record rec = read();
        // Has to come before the lambda returns, since the attached memo is a local object and the
        // log must not keep a pointer to it.
        log_detach_memo();
        EXPECT_EQ(rec[2], 10);
        return Cost{trace().entries.size(), clock.now_ms() - t0};
    };
    auto set = [&](bool memo) {
        start();
        test::RecorderMemo window_memo;
        console::PacedMemo console_memo(window_memo);
        if (memo) log_attach_memo(&console_memo);
        const std::uint64_t t0 = clock.now_ms();
        // The writer is selected before the read, and read() then selects its reader, so the
        // version strings are fetched twice in a Set.
        const cali_info_writer writer = select_set_cali_info(handle);
        Record rec = read();
        // Changes 40000 to 40001, so the record written differs from the one the module holds.
        rec[377] ^= 1;
        EXPECT_TRUE(writer && writer(handle, rec)) << log_history();
        log_detach_memo();
        return Cost{trace().entries.size(), clock.now_ms() - t0};
    };
    // The four runs happen in this order, which matters below: trace() then shows the last one,
    // the Set with the console.
    const Cost g = get(false), gm = get(true), s = set(false), sm = set(true);
    // Two version-string reads for the selection, the request and nine fetches.
    EXPECT_EQ(g.reports, 12u);
    EXPECT_EQ(gm.reports, g.reports);
    EXPECT_EQ(sm.reports, s.reports);
    // The single one is the request that opens the read; the nine are the chunks of the write.
    EXPECT_EQ(trace().sets(kReportCode).size(), 1u + 9u);
    std::printf("Get of a version 10 record: %zu feature reports, %llu ms (console: %llu ms)\n", g.reports,
                static_cast<unsigned long long>(g.ms), static_cast<unsigned long long>(gm.ms));
    std::printf("Set of a version 10 record: %zu feature reports, %llu ms (console: %llu ms)\n", s.reports,
                static_cast<unsigned long long>(s.ms), static_cast<unsigned long long>(sm.ms));
}

}  // namespace
}  // namespace kiv
