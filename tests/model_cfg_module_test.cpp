// The module side of the model configuration commands: the version-selected
// reader, the device version word, and what write_model_cfg sends for each
// record version, on the simulated module.
#include "config/model_cfg_module.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

#include "codec/bytes.hpp"
#include "config/algo_param.hpp"
#include "config/algo_param_pack.hpp"
#include "config/model_cfg_layout2.hpp"
#include "kivlib/dev_info.hpp"
#include "kivlib_sim_fixture.hpp"
#include "platform/program_dir.hpp"

namespace kiv {
namespace {

using codec::get_u16le;
using codec::get_u32le;

// Adds the parameter definitions to the simulated module and gives the tests direct access to the
// record it holds. The expectations read that state and the recorded trace, so a fault shared by
// the library's reader and writer can't hide itself.
class ModelCfgModuleTest : public test::SimModuleTest {
protected:
    void SetUp() override {
        SimModuleTest::SetUp();
        platform::set_program_dir(KIV_BIN_DIR);  // the shipped definition file
        ASSERT_TRUE(load_algo_param_def());
    }
    void TearDown() override {
        platform::set_program_dir({});
        SimModuleTest::TearDown();
    }
    // A view into the simulated module's state, not a copy: a later write shows through it. Use
    // record_now() when the bytes must survive a write.
    std::span<const std::uint8_t> module_record() {
        return std::span<const std::uint8_t>(module().state().device_info).subspan(dev_info_off::model_config, 4096);
    }
    kiv_model_cfg record_now() {
        kiv_model_cfg rec;
        std::copy_n(module_record().begin(), 4096, rec.bytes.begin());
        return rec;
    }
    // Counts the set reports for the device information, which is how a record write shows in the
    // trace.
    std::size_t dev_info_writes() { return trace().sets(kReportDevInfo).size(); }
};

TEST_F(ModelCfgModuleTest, ReadTakesTheWholeRecordThroughTheSelectedReader) {
    // The two normal code versions differ so that the reader is chosen by version each time, and
    // both choices must deliver the same 4096 bytes.
    for (const char* normal : {"2.0.0801.1", "2.3.1204.1"}) {
        SCOPED_TRACE(normal);
        start(std::string(R"("versions": {"normal": ")") + normal + R"("}, "model_config_version": "0x113")");
        kiv_model_cfg rec;
        ASSERT_TRUE(read_model_cfg(handle, rec)) << log_history();
        EXPECT_EQ(rec, record_now());
        EXPECT_EQ(get_model_cfg_ver(handle), 0x113);
    }
    // With this version record no reader is found: the read fails with a log line, and the version
    // query answers 0 instead of a leftover value.
    start(R"("version_record_version": "0x0102")");
    kiv_model_cfg rec;
    EXPECT_FALSE(read_model_cfg(handle, rec));
    EXPECT_TRUE(logged("Fail to find the appropriate function.\r\n")) << log_history();
    EXPECT_EQ(get_model_cfg_ver(handle), 0);
}

TEST_F(ModelCfgModuleTest, DeviceVersionWordJoinsTheAnswersHalves) {
    struct Case {
        const char* keys;
        std::uint16_t word;
    };
    // The answer's low byte of the high half becomes the high byte of the word. For 0x00010003 the
    // halves are 1 and 3, giving 0x103, and a low half of 0xff gives 0x1ff without spilling into
    // the 1. A refused request yields 0x101.
    for (const Case& c : {Case{R"("device_version": "0x00010003")", 0x103},
                          Case{R"("device_version": "0x00020003")", 0x203},
                          Case{R"("device_version": "0x000100ff")", 0x1ff},
                          Case{R"("faults": {"refuse_device_version": true})", 0x101}}) {
        SCOPED_TRACE(c.keys);
        start(c.keys);
        EXPECT_EQ(get_dev_ver_word(handle), c.word);
    }
    EXPECT_TRUE(logged(" @ kiv_get_dev_ver()\r\n")) << log_history();
}

TEST_F(ModelCfgModuleTest, EachVersionSendsItsOwnForm) {
    struct Case {
        const char* version;
        const char* normal;
        std::size_t sent;  // record bytes that reach the module
    };
    // Version 0x101 sends 305 bytes under both normal codes, while 0x112 and 0x113 send the full
    // 4096.
    for (const Case& c : {Case{"0x101", "2.0.0801.1", 305}, Case{"0x101", "2.3.1204.1", 305},
                          Case{"0x112", "2.3.1204.1", 4096}, Case{"0x113", "2.3.1204.1", 4096}}) {
        SCOPED_TRACE(std::string(c.version) + " " + c.normal);
        start(std::string(R"("model_config_version": ")") + c.version + R"(", "versions": {"normal": ")" +
              c.normal + "\"}");
        kiv_model_cfg rec = record_now();
        // XOR with a nonzero value guarantees that the byte differs from what the module holds,
        // whatever that is.
        rec.bytes[200] ^= 0x5A;  // an edit inside the first 305 bytes
        rec.bytes[400] ^= 0x5A;  // one behind them
        ASSERT_TRUE(write_model_cfg(handle, rec)) << log_history();
        const kiv_model_cfg now = record_now();
        EXPECT_EQ(now.bytes[200], rec.bytes[200]);
        // Compares two truth values. When 305 bytes are sent, byte 400 must not have taken the
        // edit; when 4096 are sent, it must have.
        EXPECT_EQ(now.bytes[400] == rec.bytes[400], c.sent == 4096);
    }
}

TEST_F(ModelCfgModuleTest, Version0x103GoesOutRestamped) {
    // A record whose head and block head say something else.
    start(R"("model_config_version": "0x103")");
    kiv_model_cfg rec = record_now();
    // Bytes 2 and 3 hold the record version, low byte first, so this makes it 0x0777; bytes 1026
    // and 1027 make the block's version 0x0809. The write must replace them with 0x103 and 0x200.
    rec.bytes[2] = 0x77;
    rec.bytes[3] = 0x07;
    rec.bytes[1026] = 0x09;
    rec.bytes[1027] = 0x08;
    ASSERT_TRUE(write_model_cfg(handle, rec)) << log_history();
    const kiv_model_cfg now = record_now();
    EXPECT_EQ(now.bytes[2], 3);
    EXPECT_EQ(now.bytes[3], 1);
    EXPECT_EQ(now.bytes[1026], 0);
    EXPECT_EQ(now.bytes[1027], 2);
    // Together these two ranges cover what lies behind the head and around the restamped block
    // version, so restamping may touch nothing else there.
    EXPECT_TRUE(std::equal(rec.bytes.begin() + 4, rec.bytes.begin() + 1026, now.bytes.begin() + 4));
    EXPECT_TRUE(std::equal(rec.bytes.begin() + 1028, rec.bytes.end(), now.bytes.begin() + 1028));
}

TEST_F(ModelCfgModuleTest, Version0x102GoesOutInItsTransmittedFormWithTheDeviceVersionsBlock) {
    struct Case {
        const char* device_version;
        std::uint8_t minor;
        std::size_t fields;
    };
    // The device version's minor number decides how many fields the block carries: 103, 105 or
    // 185. Its last field therefore ends at 226 + 4 * 103 = 638 in the first case and at 966 in
    // the last.
    for (const Case& c : {Case{"0x00010002", 2, 103}, Case{"0x00010003", 3, 105}, Case{"0x00010004", 4, 185}}) {
        SCOPED_TRACE(c.device_version);
        start(std::string(R"("model_config_version": "0x102", "device_version": ")") + c.device_version + "\"");
        const kiv_model_cfg rec = record_now();
        ASSERT_TRUE(write_model_cfg(handle, rec)) << log_history();
        const kiv_model_cfg now = record_now();
        // The transmitted length is the block's end plus the moved tail: 3294 + 288 = 3582.
        EXPECT_EQ(now.length(), 3582);
        EXPECT_EQ(now.version(), 0x102);
        EXPECT_TRUE(std::equal(rec.bytes.begin() + 4, rec.bytes.begin() + 222, now.bytes.begin() + 4));
        // The old-style block, packed by name from the record's values (the
        // shipped definitions put field i at parameter i).
        EXPECT_EQ(get_u16le(now.bytes, 222), 1024);
        // The device version word is stored low byte first, so 0x0102 appears as 2, then 1.
        EXPECT_EQ(now.bytes[224], c.minor);
        EXPECT_EQ(now.bytes[225], 1);
        const auto fields = algo_fixed_fields();
        for (std::size_t i = 0; i < c.fields; ++i) {
            const float value = algo_block_value(algo_param_block_of(rec), i);
            const std::uint32_t bits = get_u32le(now.bytes, 226 + 4 * i);
            // Integer fields are converted to a number, the others keep their float bits. A value
            // of 3.0 is stored as 0x00000003 in the first case and as 0x40400000 in the second.
            if (fields[i].integer)
                EXPECT_EQ(static_cast<std::int32_t>(bits), static_cast<std::int32_t>(value)) << i;
            else
                EXPECT_EQ(bits, std::bit_cast<std::uint32_t>(value)) << i;
        }
        // The block's space is fixed at 3072 bytes from 222, so fewer fields leave a longer run of
        // zeros before 3294.
        EXPECT_TRUE(std::all_of(now.bytes.begin() + 226 + 4 * c.fields, now.bytes.begin() + 3294,
                                [](std::uint8_t b) { return b == 0; }));
        // The 288 bytes that stood at 222 in the record move behind the block.
        EXPECT_TRUE(std::equal(rec.bytes.begin() + 222, rec.bytes.begin() + 510, now.bytes.begin() + 3294));
    }
}

TEST_F(ModelCfgModuleTest, NothingIsWrittenWhenNoFormApplies) {
    struct Case {
        const char* keys;
        const char* message;
    };
    // The last two rows have a valid record version but a device version, 0x0203 or the fallback
    // 0x0101, for which no block is defined.
    for (const Case& c : {Case{R"("model_config_version": "0x100")", ""},
                          Case{R"("model_config_version": "0x0200")", ""},
                          Case{R"("model_config_version": "0x102")",
                               "No algorithm parameter block for device version 0x0203.\r\n"},
                          Case{R"("model_config_version": "0x102", "faults": {"refuse_device_version": true})",
                               "No algorithm parameter block for device version 0x0101.\r\n"}}) {
        SCOPED_TRACE(c.keys);
        start(c.keys);
        const kiv_model_cfg before = record_now();
        // The module's own record goes back unedited, so its contents can't be the reason for the
        // refusal.
        EXPECT_FALSE(write_model_cfg(handle, before));
        // Comparing records isn't enough here: writing an identical record would leave them equal,
        // so the trace must show that no report was sent.
        EXPECT_EQ(dev_info_writes(), 0u);
        EXPECT_EQ(record_now(), before);
        EXPECT_TRUE(logged(c.message)) << log_history();
    }
}

}  // namespace
}  // namespace kiv
