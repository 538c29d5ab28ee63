// Writing a model configuration and choosing the reader and writer by the
// module's firmware generation, on the simulated module.
#include "kivlib/model_cfg_write.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "codec/bytes.hpp"
#include "kivlib/dev_info.hpp"
#include "kivlib/device_control.hpp"
#include "kivlib/model_cfg_transfer.hpp"
#include "kivlib/version_str.hpp"
#include "kivlib_sim_fixture.hpp"
#include "sim/model_config_record.hpp"

namespace kiv {
namespace {

using codec::get_u16le;
using codec::get_u32le;
using codec::put_u16le;

class ModelCfgWriteTest : public test::SimModuleTest {
protected:
    // The normal firmware's version string decides which generation the selectors see; `more` adds
    // further scenario keys after it, such as faults.
    void start_version(const std::string& normal, const std::string& more = {}) {
        start(R"("versions": {"normal": ")" + normal + "\"}" + (more.empty() ? "" : ", " + more));
    }
    // A span does not own its bytes, so a test that needs the contents from before a write must
    // copy them first.
    std::span<const std::uint8_t> area() { return module().state().device_info; }
    std::span<const std::uint8_t> module_record() { return area().subspan(dev_info_off::model_config, 4096); }
    // Model configuration length and CRC of the module's header.
    std::uint32_t header_model_cfg_length() { return get_u32le(area(), 60); }
    bool announced_a_read() {
        // Other device-control commands use the same report, so the command word at byte 8 is
        // checked rather than the mere presence of a report.
        for (const auto& e : trace().sets(kReportDevCtrl))
            if (get_u32le(e.bytes, 8) == dev_ctrl::begin_model_cfg_read) return true;
        return false;
    }

    // A record with a length word, a version word and a pattern behind them.
    static std::vector<std::uint8_t> record(std::uint16_t length, std::uint16_t version) {
        // The buffer holds 4096 bytes whatever `length` says, which lets a test pass a length word
        // that disagrees with the data behind it.
        std::vector<std::uint8_t> v(4096);
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(0x30 + i * 11);
        // The two words go in after the pattern because the pattern loop also fills bytes 0 to 3;
        // the pattern remains visible from byte 4, which is 0x30 + 44 = 0x5C.
        put_u16le(v, 0, length);
        put_u16le(v, 2, version);
        return v;
    }
};

// The split falls in the last component: 2.2.1103.0 still counts as older and 2.2.1103.1 is the
// first of the newer generation.
TEST_F(ModelCfgWriteTest, SelectorsSplitTheGenerationsAt2_2_1103_1) {
    struct Case {
        const char* normal;
        bool older;
    };
    for (const Case& c : {Case{"2.2.1103.0", true}, Case{"2.0.0801.1", true}, Case{"2.2.1103.1", false},
                          Case{"2.3.1204.1", false}}) {
        SCOPED_TRACE(c.normal);
        start_version(c.normal);
        EXPECT_EQ(select_set_model_cfg(handle),
                  c.older ? &kiv_set_model_cfg_older_fw : &set_model_cfg_newer_fw);
        const model_cfg_reader reader = select_get_model_cfg(handle);
        ASSERT_NE(reader, nullptr);
        // The function's identity is checked only for newer firmware. For older firmware the test
        // relies on what the reader does, namely whether it announces the read.
        if (!c.older) {
            EXPECT_EQ(reader, &get_model_cfg_newer_fw);
        }

        // The reader selected for older firmware fetches 4096 bytes unannounced;
        // the newer one announces and fetches as much as the length word says.
        std::vector<std::uint8_t> buf(4096);
        // The newer reader takes its length from this word, so 4096 makes both generations fetch
        // the same five chunks.
        put_u16le(buf, 0, 4096);
        // Drops the traffic of the selector calls, so the checks below see the read alone.
        sim->clear_trace();
        ASSERT_TRUE(reader(handle, buf)) << log_history();
        EXPECT_EQ(announced_a_read(), !c.older);
        EXPECT_EQ(trace().gets(kReportModelCfg).size(), 5u);
        EXPECT_TRUE(std::equal(buf.begin(), buf.end(), module_record().begin()));
    }
}

TEST_F(ModelCfgWriteTest, SelectorsAskTheModuleEveryTimeAndGiveNoneForAnUnreadableVersion) {
    start_version("2.3.1204.1");
    ASSERT_NE(select_get_model_cfg(handle), nullptr);
    const auto version_reads = trace().gets(kReportVerStr).size();
    ASSERT_NE(select_get_model_cfg(handle), nullptr);
    // The count doubles because the second call reads the version again. A cached answer would go
    // stale if the firmware changed while the handle stays open.
    EXPECT_EQ(trace().gets(kReportVerStr).size(), 2 * version_reads);

    // Two ways to have no usable version: a version record of another version, and a version text
    // that is not numeric. Both selectors return null for them, so callers must test the pointer
    // before calling it.
    for (const char* keys : {R"("version_record_version": "0x0102")", R"("versions": {"normal": "two"})"}) {
        SCOPED_TRACE(keys);
        start(keys);
        EXPECT_EQ(select_get_model_cfg(handle), nullptr);
        EXPECT_EQ(select_set_model_cfg(handle), nullptr);
        EXPECT_EQ(sets(), 0u);
    }
}

// The older writer picks the header length by the record's version, not by its length word: 305
// for 0x101 and 4096 for the other three. Version 0x112 is complained about in the log, yet the
// write succeeds.
TEST_F(ModelCfgWriteTest, OlderWriterSends305BytesAndTheHeaderLengthFollowsTheRecordVersion) {
    struct Case {
        std::uint16_t version;
        std::uint32_t header_length;
        bool version_complaint;
    };
    for (const Case& c : {Case{0x101, 305, false}, Case{0x102, 4096, false}, Case{0x103, 4096, false},
                          Case{0x112, 4096, true}}) {
        SCOPED_TRACE(c.version);
        start_version("2.0.0801.1");
        const auto rec = record(c.version == 0x101 ? 305 : 4096, c.version);
        ASSERT_TRUE(kiv_set_model_cfg_older_fw(handle, rec)) << log_history();
        EXPECT_EQ(header_model_cfg_length(), c.header_length);
        EXPECT_EQ(logged("Fail model config version."), c.version_complaint);
        // Only the first 305 bytes come from the record; the rest of the 4096 written is 0xFF.
        EXPECT_TRUE(std::equal(rec.begin(), rec.begin() + 305, module_record().begin()));
        // The padding matters because the module ends up with 4096 defined bytes: none of its
        // previous record survives behind byte 305, unlike with the newer writer.
        EXPECT_TRUE(std::all_of(module_record().begin() + 305, module_record().end(),
                                [](std::uint8_t b) { return b == 0xFF; }));
        // What a following read returns is what the module was given.
        std::vector<std::uint8_t> back(4096);
        // Firmware 2.0.0801.1 selects the unannounced reader, which needs no length word, so the
        // zeroed buffer can be passed as it is.
        ASSERT_TRUE(select_get_model_cfg(handle)(handle, back));
        EXPECT_TRUE(std::equal(back.begin(), back.end(), module_record().begin()));
    }
}

TEST_F(ModelCfgWriteTest, NewerWriterSendsAsManyBytesAsTheLengthWordSays) {
    start_version("2.3.1204.1");
    // Copied into a vector because `module_record()` is a view and would show the new bytes after
    // the write.
    const std::vector<std::uint8_t> before(module_record().begin(), module_record().end());
    // 3582 leaves a tail of 514 bytes in the 4096-byte area, which shows whether the writer
    // touches anything beyond the length word.
    const auto rec = record(3582, 0x102);
    ASSERT_TRUE(set_model_cfg_newer_fw(handle, rec)) << log_history();
    EXPECT_EQ(header_model_cfg_length(), 3582u);
    EXPECT_TRUE(std::equal(rec.begin(), rec.begin() + 3582, module_record().begin()));
    // Behind the record's own length the module keeps what it had.
    EXPECT_TRUE(std::equal(before.begin() + 3582, before.end(), module_record().begin() + 3582));
}

TEST_F(ModelCfgWriteTest, WritersRefuseWhatTheyCannotSendBeforeAnyWrite) {
    start_version("2.3.1204.1");
    EXPECT_FALSE(set_model_cfg_newer_fw(handle, record(32769, 0x102)));
    EXPECT_FALSE(set_model_cfg_newer_fw(handle, {}));
    EXPECT_FALSE(kiv_set_model_cfg_older_fw(handle, {}));
    // 304 is one byte short of the 305 that the older writer takes from the record.
    EXPECT_FALSE(kiv_set_model_cfg_older_fw(handle, std::vector<std::uint8_t>(304, 0)));
    // Neither the device information nor the header may have been written, so a refused record
    // leaves the module as it was.
    EXPECT_TRUE(trace().sets(kReportDevInfo).empty());
    EXPECT_TRUE(trace().sets(kReportFwHdr).empty());
}

TEST_F(ModelCfgWriteTest, AFailedCheckOfTheModuleIsTheWritersFailure) {
    // The fault makes the module's own check of the model configuration fail, so the writer has to
    // look at that result after sending and turn it into a false return.
    start_version("2.3.1204.1", R"("faults": {"fail_checks": ["model_config"]})");
    EXPECT_FALSE(set_model_cfg_newer_fw(handle, record(4096, 0x103)));
    EXPECT_TRUE(logged("Check CRC error for MODEL CONFIG.\n")) << log_history();
}

}  // namespace
}  // namespace kiv
