/*
 * Reads a model configuration record out of a simulated module through three readers and compares
 * the result with the bytes the module stores. A test starts the module with scenario keys, calls
 * a reader on the shared `handle`, then inspects the destination buffer, the simulator's trace of
 * reports and the log. The readers differ in whether they announce the read, whether they check
 * the offset that comes back with a chunk, and who decides the length. The last test carries the
 * bytes on into the version lookup and the two layout decoders.
 */
#include "kivlib/model_cfg_transfer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "config/model_cfg.hpp"
#include "config/model_cfg_layout1.hpp"
#include "config/model_cfg_layout2.hpp"
#include "kivlib/device_control.hpp"
#include "kivlib_sim_fixture.hpp"
#include "log/log.hpp"
#include "platform/clock.hpp"
#include "sim/model_config_record.hpp"
#include "sim/module.hpp"
#include "sim/simulator.hpp"
#include "sim/trace.hpp"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kRecordAt = 0x8000;  // in the module's device information area

class ModelCfgTransferTest : public test::SimModuleTest {
protected:
    // One module, product 0x3008; `module_keys` and `fault_keys` add scenario keys.
    void start(const std::string& module_keys = "", const std::string& fault_keys = "") {
        // The fault keys are wrapped in one "faults" object, and a comma goes in front only when
        // module keys precede it, so either argument may be empty without breaking the scenario
        // text.
        std::string keys = module_keys;
        if (!fault_keys.empty())
            keys += (keys.empty() ? "" : ",") + std::string(R"("faults":{)") + fault_keys + "}";
        SimModuleTest::start(keys);
    }
    // `n` bytes of the module's stored record area from record offset `from`.
    Bytes module_bytes(std::size_t from, std::size_t n) {
        const auto& info = sim->module(0).state().device_info;
        // Bytes past the end of the stored area stay zero, so a request reaching beyond it still
        // returns `n` bytes.
        Bytes out(n, 0);
        for (std::size_t i = 0; i < n && kRecordAt + from + i < info.size(); ++i)
            out[i] = info[kRecordAt + from + i];
        return out;
    }
    std::vector<sim::TraceEntry> chunk_reads() const { return sim->trace().reports(kReportModelCfg); }
    std::vector<unsigned> chunk_offsets() const {
        std::vector<unsigned> offsets;
        // A chunk report carries its record offset little-endian in bytes 1 and 2; 1020 (0x03FC)
        // arrives as FC 03 and is put together again here.
        for (const auto& e : chunk_reads()) offsets.push_back(e.bytes[1] | e.bytes[2] << 8);
        return offsets;
    }
    std::vector<sim::TraceEntry> dev_ctrl_sets() const { return sim->trace().sets(kReportDevCtrl); }
};

Bytes announcement() {
    // The tests compare the whole 64-byte report, so a stray non-zero byte anywhere else in the
    // announcement would fail them.
    Bytes report(64, 0);
    report[0] = 10;
    report[8] = 8;  // command word 8, parameter 0
    return report;
}

// A chunk brings up to 1020 record bytes, so 4096 bytes need four full chunks and a fifth from
// 4080 that contributes the last 16.
const std::vector<unsigned> kFiveChunks = {0, 1020, 2040, 3060, 4080};

TEST_F(ModelCfgTransferTest, AnnouncedReadTakesFiveChunksAtCheckedOffsets) {
    start();
    std::array<std::uint8_t, 4096> dst{};
    ASSERT_TRUE(kiv_get_model_cfg(handle, dst)) << log_history();
    ASSERT_EQ(dev_ctrl_sets().size(), 1u);
    EXPECT_EQ(dev_ctrl_sets()[0].bytes, announcement());
    const auto reads = chunk_reads();
    ASSERT_EQ(reads.size(), 5u);
    for (const auto& e : reads) {
        EXPECT_EQ(e.kind, sim::TraceKind::get_feature);
        EXPECT_EQ(e.bytes.size(), 1024u);
    }
    EXPECT_EQ(chunk_offsets(), kFiveChunks);
    EXPECT_EQ(Bytes(dst.begin(), dst.end()), module_bytes(0, 4096));
    // A successful read has to leave the log empty; the failure tests rely on comparing the
    // complete log text.
    EXPECT_EQ(log_history(), "");
}

TEST_F(ModelCfgTransferTest, OlderFirmwareReadSendsNoAnnouncementAndCanBeRepeated) {
    start();
    for (int round = 0; round < 2; ++round) {
        // Clearing the trace makes the expected offsets those of this round alone, so the second
        // round proves that a repeated read starts again at offset 0.
        sim->clear_trace();
        std::array<std::uint8_t, 4096> dst{};
        ASSERT_TRUE(kiv_get_model_cfg_older_fw(handle, dst)) << log_history();
        EXPECT_TRUE(dev_ctrl_sets().empty());
        EXPECT_EQ(chunk_offsets(), kFiveChunks) << "round " << round;
        EXPECT_EQ(Bytes(dst.begin(), dst.end()), module_bytes(0, 4096));
    }
}

TEST_F(ModelCfgTransferTest, FixedReadersIgnoreTheRecordsOwnLength) {
    start(R"("model_config_version":"0x101")");  // stores 305 bytes
    // 305 is 0x0131, stored low byte first. This confirms that the record really claims a short
    // length before the test shows the reader fetching 4096 bytes anyway.
    ASSERT_EQ(module_bytes(0, 2), (Bytes{0x31, 0x01}));
    std::array<std::uint8_t, 4096> dst{};
    ASSERT_TRUE(kiv_get_model_cfg(handle, dst));
    EXPECT_EQ(chunk_reads().size(), 5u);
    EXPECT_EQ(Bytes(dst.begin(), dst.end()), module_bytes(0, 4096));
}

// The caller puts the wanted length into the first two bytes of the buffer, and the reader fetches
// that length divided by 1020, rounded up: 1020 takes one chunk, 1021 takes two, 32768 takes 33.
// Length 0 fetches no chunk but is still announced.
TEST_F(ModelCfgTransferTest, CallerSizedReadTakesAsManyChunksAsTheLengthNeeds) {
    struct Case {
        std::size_t length;
        std::size_t chunks;
    };
    for (auto c : {Case{0, 0}, Case{1, 1}, Case{305, 1}, Case{1020, 1}, Case{1021, 2}, Case{4096, 5},
                   Case{32768, 33}}) {
        start();
        // The buffer is eight bytes longer than the largest case and filled with 0xEE, so a copy
        // running past the requested length shows up.
        std::vector<std::uint8_t> dst(32768 + 8, 0xEE);
        dst[0] = static_cast<std::uint8_t>(c.length);
        dst[1] = static_cast<std::uint8_t>(c.length >> 8);
        ASSERT_TRUE(get_model_cfg_newer_fw(handle, dst)) << c.length << "\n" << log_history();
        EXPECT_EQ(dev_ctrl_sets().size(), 1u) << c.length;
        ASSERT_EQ(chunk_reads().size(), c.chunks) << c.length;
        for (std::size_t i = 0; i < c.chunks; ++i) EXPECT_EQ(chunk_offsets()[i], i * 1020) << c.length;
        // Lengths 0 and 1 are left out because they do not replace the whole two-byte request with
        // the record's own length word.
        if (c.length >= 2) {
            // The record's own length field replaced the requested length.
            EXPECT_EQ(Bytes(dst.begin(), dst.begin() + c.length), module_bytes(0, c.length)) << c.length;
        }
        // For lengths 0 and 1 the first two bytes may still hold the request, so the first byte
        // expected to be untouched is index 2.
        EXPECT_EQ(dst[std::max<std::size_t>(c.length, 2)], 0xEE) << c.length << ": nothing copied behind";
    }
}

TEST_F(ModelCfgTransferTest, CallerSizedReadRefusesLengthsItCannotHoldBeforeAnyTraffic) {
    struct Case {
        std::size_t length;
        std::size_t buffer;
    };
    // The first two cases have buffers large enough and fail on the 32768-byte limit; the third is
    // within the limit but one byte larger than its buffer.
    for (auto c : {Case{32769, 40000}, Case{0xFFFF, 0x10000}, Case{4096, 4095}}) {
        start();
        std::vector<std::uint8_t> dst(c.buffer, 0);
        dst[0] = static_cast<std::uint8_t>(c.length);
        dst[1] = static_cast<std::uint8_t>(c.length >> 8);
        EXPECT_FALSE(get_model_cfg_newer_fw(handle, dst)) << c.length;
        // An empty trace means that not even the announcement went out, so the length check has to
        // come before it.
        EXPECT_TRUE(sim->trace().entries.empty()) << c.length;
        // The location in the log is a fixed text that differs from the function's name; the older
        // reader likewise logs `kiv_get_model_cfg_r61`.
        EXPECT_EQ(log_history(), " @ get_model_cfg_r156()\r\n");
    }
}

// With this fault the second chunk comes back with offset 0 again instead of 1020. The two
// announcing readers compare offsets and give up there, while the older one keeps placing chunks
// in order of arrival.
TEST_F(ModelCfgTransferTest, RepeatedOffsetEndsTheCheckedReadsAndNotTheOlderOne) {
    const std::string fault = R"("model_config_repeat_chunk":2)";
    {
        start("", fault);
        std::array<std::uint8_t, 4096> dst;
        dst.fill(0xEE);
        EXPECT_FALSE(kiv_get_model_cfg(handle, dst));
        EXPECT_EQ(chunk_offsets(), (std::vector<unsigned>{0, 0}));
        EXPECT_EQ(log_history(), " @ kiv_get_model_cfg()\r\n");
        EXPECT_EQ(Bytes(dst.begin(), dst.begin() + 1020), module_bytes(0, 1020));
        EXPECT_EQ(dst[1020], 0xEE) << "bytes of the repeated chunk are not copied";
    }
    {
        start("", fault);
        std::vector<std::uint8_t> dst(4096, 0);
        dst[1] = 0x10;  // 4096
        EXPECT_FALSE(get_model_cfg_newer_fw(handle, dst));
        EXPECT_EQ(chunk_offsets(), (std::vector<unsigned>{0, 0}));
        EXPECT_EQ(log_history(), " @ get_model_cfg_r156()\r\n");
    }
    {
        start("", fault);
        std::array<std::uint8_t, 4096> dst{};
        EXPECT_TRUE(kiv_get_model_cfg_older_fw(handle, dst));
        // Five chunks are still taken, so the repeat pushes the rest back by one chunk and the
        // module's offset 4080 is not reached.
        EXPECT_EQ(chunk_offsets(), (std::vector<unsigned>{0, 0, 1020, 2040, 3060}));
        EXPECT_EQ(Bytes(dst.begin() + 1020, dst.begin() + 2040), module_bytes(0, 1020));
        // The shifted tail is 1020 + 1020 + 16 = 2056 bytes: chunks 1020 and 2040 in full and the
        // first 16 bytes of chunk 3060.
        EXPECT_EQ(Bytes(dst.begin() + 2040, dst.end()), module_bytes(1020, 2056));
    }
}

TEST_F(ModelCfgTransferTest, FailedAnnouncementOrChunkEndsWithTheReadersLocation) {
    start("", R"("reject":[{"report":10,"direction":"set"}])");
    std::array<std::uint8_t, 4096> dst{};
    EXPECT_FALSE(kiv_get_model_cfg(handle, dst));
    // The announcement must succeed before a chunk is requested, so its rejection leaves no chunk
    // reads in the trace.
    EXPECT_TRUE(chunk_reads().empty());
    // Locations are appended from the innermost call outwards: first the failed HID call, then the
    // device-control helper, then the reader.
    EXPECT_EQ(log_history(),
              "HidD_SetFeature() Error:[32]Broken pipe\r\n"
              "Fail to set dev ctrl cmd\n @ kiv_set_dev_ctrl()\r\n @ kiv_get_model_cfg()\r\n");

    start("", R"("reject":[{"report":9,"direction":"get"}])");
    EXPECT_FALSE(kiv_get_model_cfg_older_fw(handle, dst));
    EXPECT_EQ(log_history(), "HidD_GetFeature() Error:[32]Broken pipe\r\n @ kiv_get_model_cfg_r61()\r\n");
}

// The module's record of each version, read and decoded by the host.
TEST_F(ModelCfgTransferTest, EveryRecordVersionReadsBackThroughItsLayout) {
    struct Case {
        const char* version_key;
        std::uint16_t version;
        std::uint16_t length;
    };
    for (auto c : {Case{"0x100", 0x100, 305}, Case{"0x101", 0x101, 305}, Case{"0x102", 0x102, 4096},
                   Case{"0x103", 0x103, 4096}, Case{"0x112", 0x112, 4096}, Case{"0x113", 0x113, 4096}}) {
        start(std::string(R"("model_config_version":")") + c.version_key + "\"");
        kiv_model_cfg rec;
        ASSERT_TRUE(kiv_get_model_cfg(handle, rec.bytes)) << c.version_key;
        EXPECT_EQ(rec.version(), c.version);
        EXPECT_EQ(rec.length(), c.length) << c.version_key;
        const ModelCfgVersionInfo* info = model_cfg_version_info(rec.version());
        // The lookup yields a pointer that the layout choice dereferences, so a null must stop the
        // test here.
        ASSERT_NE(info, nullptr);
        if (info->layout == ModelCfgLayout::layout1) {
            const ModelCfgLayout1 f = decode_layout1(rec);
            EXPECT_EQ(f.pid, 0x3008) << c.version_key;
            EXPECT_EQ(f.vid, kModuleVendorId) << c.version_key;
            EXPECT_EQ(f.serial_number, sim::model_config_sample::serial_number) << c.version_key;
            EXPECT_EQ(f.led_async_time_delay, sim::model_config_sample::led_delay) << c.version_key;
            EXPECT_EQ(text_value(f.model_name), sim::model_config_sample::model_name) << c.version_key;
            EXPECT_EQ(text_value(f.serial_num2), sim::model_config_sample::serial_num) << c.version_key;
            // Version 0x100 has to decode with factory mode 0 although the later layout 1 versions
            // carry the sample value.
            EXPECT_EQ(f.factory_mode, c.version == 0x100 ? 0u : sim::model_config_sample::factory_mode);
            EXPECT_EQ(f.ue_param[19], c.version == 0x113 ? 145 : 0) << c.version_key;
        } else {
            // A `sensor_reg_table` slot takes four bytes, which puts slot 14 at byte 56.
            const ModelCfgLayout2 f = decode_layout2(rec);
            EXPECT_EQ(f.vid, kModuleVendorId) << c.version_key;
            EXPECT_EQ(f.pid, 0x3008) << c.version_key;
            EXPECT_EQ(f.bcd_device, sim::model_config_sample::bcd_device) << c.version_key;
            EXPECT_EQ(f.led_delay_us, sim::model_config_sample::led_delay_us) << c.version_key;
            EXPECT_EQ(text_value(f.product_type), sim::model_config_sample::product_type) << c.version_key;
            // Camera 1's d_touch_lvl entry (slot 14): enabled, camera 1, register 0x12, mask 0x7f.
            EXPECT_EQ(Bytes(f.sensor_reg_table.begin() + 56, f.sensor_reg_table.begin() + 60),
                      (Bytes{0x03, 0x12, 21, 0x7f}));
        }
    }
}

}  // namespace
}  // namespace kiv
