// The module side of the model configuration commands: the version-selected
// reader, the device version word, and what write_model_cfg sends for each
// record version, on the simulated module.
#include "config/model_cfg_module.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <vector>

#include "codec/bytes.hpp"
#include "config/algo_param.hpp"
#include "config/algo_param_pack.hpp"
#include "config/model_cfg_layout2.hpp"
#include "kivlib/dev_info.hpp"
#include "kivlib/device_control.hpp"
#include "kivlib_sim_fixture.hpp"
#include "kivtool_program_run.hpp"
#include "platform/program_dir.hpp"

namespace kiv {
namespace {

using codec::get_u16le;
using codec::get_u32le;

// Drives the commands against a simulated module that each test configures through start(). What
// the host sent is taken from the trace, what the module kept from its state; a test usually
// checks one against the other.
class ModelCfgModuleTest : public test::SimModuleTest {
protected:
    void SetUp() override {
        SimModuleTest::SetUp();
        // The directory has to be set before the definitions are loaded, since the load looks for
        // algo_param_def.ini there.
        platform::set_program_dir(KIV_BIN_DIR);  // the shipped definition file, our placeholder
        ASSERT_TRUE(load_algo_param_def());
        allow_placeholder_algo_param_def(true);  // as on the simulated module
    }
    void TearDown() override {
        // The permission and the program directory are process-wide settings and would otherwise
        // carry over into the next test.
        allow_placeholder_algo_param_def(false);
        platform::set_program_dir({});
        SimModuleTest::TearDown();
    }
    // The model configuration bytes the host sent through report 11, in area order.
    std::vector<std::uint8_t> sent_model_config() {
        std::vector<std::uint8_t> sent;
        for (const auto& e : trace().sets(kReportDevInfo)) {
            // In a Set of this report, bytes 4 and 5 hold the offset, 6 and 7 the length, both
            // little-endian, and the data starts at byte 8.
            const std::size_t offset = get_u16le(e.bytes, 4), length = get_u16le(e.bytes, 6);
            // Offsets below 0x8000 belong to the header; the model configuration starts at 0x8000.
            if (offset < 0x8000) continue;
            // Grows to the furthest byte seen: a report at 0x8040 with 64 bytes needs a size of
            // 128. A stretch that no report covers would stay zero and show up in a comparison.
            if (sent.size() < offset - 0x8000 + length) sent.resize(offset - 0x8000 + length);
            std::copy_n(e.bytes.begin() + 8, length,
                        sent.begin() + static_cast<std::ptrdiff_t>(offset - 0x8000));
        }
        return sent;
    }
    // A view of the module's live bytes that owns nothing; record_now copies them, so a test can
    // hold a state from before a write.
    std::span<const std::uint8_t> module_record() {
        return std::span<const std::uint8_t>(module().state().device_info)
            .subspan(dev_info_off::model_config, 4096);
    }
    kiv_model_cfg record_now() {
        kiv_model_cfg rec;
        std::copy_n(module_record().begin(), 4096, rec.bytes.begin());
        return rec;
    }
    std::size_t dev_info_writes() { return trace().sets(kReportDevInfo).size(); }
    // A write of the module's own record is refused, says `reason` in the log,
    // and neither header nor record went out.
    void expect_write_refused(const std::string& reason) {
        // Writes back the module's unedited record, so a refusal cannot stem from changed
        // contents. Call it right after start(), since the trace must hold no earlier writes.
        const kiv_model_cfg before = record_now();
        EXPECT_FALSE(write_model_cfg(handle, before));
        EXPECT_TRUE(logged(reason)) << log_history();
        EXPECT_EQ(dev_info_writes(), 0u);
        EXPECT_TRUE(trace().sets(kReportFwHdr).empty());
        EXPECT_EQ(record_now(), before);
    }
};

TEST_F(ModelCfgModuleTest, ReadTakesTheWholeRecordThroughTheSelectedReader) {
    // One normal code on each side of 2.2.1103.1, the version the refusal messages name as the
    // boundary between the older and newer writer; reading has to work on both.
    for (const char* normal : {"2.0.0801.1", "2.3.1204.1"}) {
        SCOPED_TRACE(normal);
        start(std::string(R"("versions": {"normal": ")") + normal + R"("}, "model_config_version": "0x113")");
        kiv_model_cfg rec;
        ASSERT_TRUE(read_model_cfg(handle, rec)) << log_history();
        EXPECT_EQ(rec, record_now());
        EXPECT_EQ(get_model_cfg_ver(handle), 0x113);
    }
    // No reader is registered for this version record: the read fails with a log line, and the
    // version query answers 0 instead of a model configuration version.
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
    // The low byte of the upper half becomes the high byte of the word: 0x0001 and 0x0003 join to
    // 0x103. A module that refuses the query yields 0x101, so callers get a usable-looking word
    // even then.
    for (const Case& c :
         {Case{R"("device_version": "0x00010003")", 0x103}, Case{R"("device_version": "0x00020003")", 0x203},
          Case{R"("device_version": "0x000100ff")", 0x1ff},
          Case{R"("faults": {"refuse_device_version": true})", 0x101}}) {
        SCOPED_TRACE(c.keys);
        start(c.keys);
        EXPECT_EQ(get_dev_ver_word(handle), c.word);
    }
    // Belongs to the last case, the only one in which the module refuses the query.
    EXPECT_TRUE(logged(" @ kiv_get_dev_ver()\r\n")) << log_history();
}

TEST_F(ModelCfgModuleTest, EachVersionSendsItsOwnForm) {
    struct Case {
        const char* version;
        const char* normal;
        std::size_t sent;  // record bytes that reach the module
    };
    // Version 0x101 sends 305 bytes with either normal code; 0x112 and 0x113 send the full 4096
    // and are paired with the newer code, since the older one refuses them.
    for (const Case& c : {Case{"0x101", "2.0.0801.1", 305}, Case{"0x101", "2.3.1204.1", 305},
                          Case{"0x112", "2.3.1204.1", 4096}, Case{"0x113", "2.3.1204.1", 4096}}) {
        SCOPED_TRACE(std::string(c.version) + " " + c.normal);
        start(std::string(R"("model_config_version": ")") + c.version + R"(", "versions": {"normal": ")" +
              c.normal + "\"}");
        kiv_model_cfg rec = record_now();
        // XOR with a nonzero value changes the byte whatever it held, so an edit that arrives can
        // be told from the old contents.
        rec.bytes[200] ^= 0x5A;  // an edit inside the first 305 bytes
        rec.bytes[400] ^= 0x5A;  // one behind them
        ASSERT_TRUE(write_model_cfg(handle, rec)) << log_history();
        const kiv_model_cfg now = record_now();
        EXPECT_EQ(now.bytes[200], rec.bytes[200]);
        // For a 305-byte write this asks merely that the edit did not arrive, not that the old
        // byte survived: the older writer puts 0xFF over the rest.
        EXPECT_EQ(now.bytes[400] == rec.bytes[400], c.sent == 4096);
    }
}

TEST_F(ModelCfgModuleTest, Version0x103GoesOutRestamped) {
    // A record whose head and block head say something else.
    start(R"("model_config_version": "0x103")");
    kiv_model_cfg rec = record_now();
    // Bytes 2 and 3 are the minor and major version in the record's head, 1026 and 1027 the same
    // pair in the block's head. Both get values that fit no known version, so the write has to
    // replace them.
    rec.bytes[2] = 0x77;
    rec.bytes[3] = 0x07;
    rec.bytes[1026] = 0x09;
    rec.bytes[1027] = 0x08;
    ASSERT_TRUE(write_model_cfg(handle, rec)) << log_history();
    const kiv_model_cfg now = record_now();
    // The head goes out as version 1.3 and the block as 2.0, minor byte first.
    EXPECT_EQ(now.bytes[2], 3);
    EXPECT_EQ(now.bytes[3], 1);
    EXPECT_EQ(now.bytes[1026], 0);
    EXPECT_EQ(now.bytes[1027], 2);
    // Bytes 4 to 1025 and 1028 to the end must arrive as sent, so restamping leaves the contents
    // around the two version pairs alone.
    EXPECT_TRUE(std::equal(rec.bytes.begin() + 4, rec.bytes.begin() + 1026, now.bytes.begin() + 4));
    EXPECT_TRUE(std::equal(rec.bytes.begin() + 1028, rec.bytes.end(), now.bytes.begin() + 1028));
}

// The integer fields of the old-style blocks; every other field is a float.
constexpr std::size_t kIntegerFields[] = {8,  15, 17, 19, 24, 27, 42,  58,  86, 87,
                                          88, 94, 95, 96, 97, 99, 102, 103, 104};

TEST_F(ModelCfgModuleTest, Version0x102GoesOutInItsTransmittedFormWithTheDeviceVersionsBlock) {
    struct Case {
        const char* device_version;
        std::uint8_t minor;
        std::size_t fields;
    };
    // The device version picks the block: its low byte is the block's minor version and decides
    // how many fields are filled, 103, 105 or 185.
    for (const Case& c :
         {Case{"0x00010002", 2, 103}, Case{"0x00010003", 3, 105}, Case{"0x00010004", 4, 185}}) {
        SCOPED_TRACE(c.device_version);
        start(std::string(R"("model_config_version": "0x102", "device_version": ")") + c.device_version +
              "\"");
        const kiv_model_cfg rec = record_now();
        ASSERT_TRUE(write_model_cfg(handle, rec)) << log_history();

        // 3582 bytes: the head (length 3582, version 1.2), the identity fields as
        // in the record, the old-style block, zeros behind it, the sensor table.
        std::vector<std::uint8_t> expected(3582, 0);
        // 3582 is 0x0DFE, low byte first; then minor version 2 and major version 1.
        expected[0] = 0xFE;
        expected[1] = 0x0D;
        expected[2] = 0x02;
        expected[3] = 0x01;
        std::copy(rec.bytes.begin() + 4, rec.bytes.begin() + 222, expected.begin() + 4);
        // 1024 is 0x0400. The block runs from byte 222 to 1245, with its fields starting at 226
        // after the 4-byte head.
        expected[222] = 0x00;  // the block's length, 1024
        expected[223] = 0x04;
        expected[224] = c.minor;
        expected[225] = 0x01;
        // The placeholder names parameter i after field i; the simulated module's
        // parameter i holds (i + 1) * 0.5. Integer fields take it truncated.
        for (std::size_t i = 0; i < c.fields; ++i) {
            const float value = static_cast<float>(i + 1) * 0.5f;
            const bool integer = std::find(std::begin(kIntegerFields), std::end(kIntegerFields), i) !=
                                 std::end(kIntegerFields);
            // Field 8 is an integer: its parameter is 4.5, stored as 4, which (8 + 1) / 2 gives in
            // integer division. Field 9 is a float and stores the bit pattern of 5.0.
            const std::uint32_t bits =
                integer ? static_cast<std::uint32_t>((i + 1) / 2) : std::bit_cast<std::uint32_t>(value);
            // Fields are 4 bytes each, low byte first, so field i starts at 226 + 4 * i.
            for (int b = 0; b < 4; ++b)
                expected[226 + 4 * i + b] = static_cast<std::uint8_t>(bits >> (8 * b));
        }
        // The sensor table sits at byte 222 of the record but goes to the very end of the
        // transmitted form: 288 bytes from 3294 up to 3582.
        std::copy(rec.bytes.begin() + 222, rec.bytes.begin() + 510, expected.begin() + 3294);
        EXPECT_EQ(sent_model_config(), expected);
        const auto header_sent = trace().sets(kReportDevInfo).at(0);  // the header, at offset 0
        EXPECT_EQ(get_u16le(header_sent.bytes, 4), 0u);
        // The data starts at byte 8 of the report and the length lies 60 bytes into the header. It
        // must announce the 3582 bytes of the transmitted form, not the record's 4096.
        EXPECT_EQ(get_u32le(header_sent.bytes, 8 + 60), 3582u);  // its model configuration length
        // The simulated module keeps its own layout: what a Get reads is the record with the edits.
        EXPECT_EQ(record_now(), rec);
    }
}

TEST_F(ModelCfgModuleTest, TheOlderWriterTakesOnlyARecordOf305Bytes) {
    struct Case {
        const char* version;
        const char* logged;  // nullptr: written
    };
    const Case cases[] = {
        {"0x101", nullptr},
        {"0x102",
         "[Error] A model configuration of record version 0x102 (3582 bytes) cannot be written to this "
         "module: its normal code 2.0.0801.1 is older than 2.2.1103.1 and writes only the first 305 "
         "bytes, with 0xFF over the rest. Nothing was written.\r\n"},
        {"0x103", "[Error] A model configuration of record version 0x103 (4096 bytes) cannot be written"},
        {"0x112", "[Error] A model configuration of record version 0x112 (4096 bytes) cannot be written"},
        {"0x113", "[Error] A model configuration of record version 0x113 (4096 bytes) cannot be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // Device version 1.4 has a parameter block, so the 0x102 case is refused for its size and
        // not for lack of a block.
        start(std::string(R"("model_config_version": ")") + c.version +
              R"(", "device_version": "0x00010004", "versions": {"normal": "2.0.0801.1"})");
        if (c.logged) {
            expect_write_refused(c.logged);
        } else {
            EXPECT_TRUE(write_model_cfg(handle, record_now())) << log_history();
        }
    }
}

TEST_F(ModelCfgModuleTest, A0x102BlockIsBuiltOnlyFromTheProductsNamesForEveryField) {
    const test::ScratchDir dir("model-cfg-module-names");
    struct Case {
        const char* what;
        bool allow_placeholder;
        std::string definitions;  // empty: the shipped placeholder
        std::string logged;
    };
    std::string all_but_one;
    // Block 1.3 has 105 fields; every name but that of field 104 is defined, so the refusal has to
    // name exactly that one.
    for (std::size_t i = 0; i < 105; ++i)
        if (i != 104)
            all_but_one +=
                "param_" + std::to_string(300 + i) + "=" + std::string(algo_fixed_fields()[i].name) + "\n";
    const Case cases[] = {
        {"the placeholder on a real module", false, "",
         "[Error] The algorithm parameter names in " +
             (std::filesystem::path(KIV_BIN_DIR) / "algo_param_def.ini").string() +
             " are the program's placeholder, not the product's: a version 0x102 module would get an "
             "algorithm "
             "block built from guessed names. Put the product's algo_param_def.ini beside the program, in " +
             std::string(KIV_BIN_DIR) + ", and run the Set again. Nothing was written.\r\n"},
        {"a product's file without one of block 1.3's names", false, all_but_one,
         "names no parameter match_id_thr (field 104) of algorithm block 1.3: the module would get 0 for "
         "it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A case without definitions relies on the directory SetUp chose, so it has to come before
        // one that switches to the scratch directory; nothing switches back inside the loop.
        if (!c.definitions.empty()) {
            // The temporary stream closes at the end of this statement, so the file is complete
            // before it is loaded below.
            std::ofstream(dir.path() / "algo_param_def.ini", std::ios::binary) << c.definitions;
            platform::set_program_dir(dir.path());
        }
        ASSERT_TRUE(load_algo_param_def()) << log_history();
        // SetUp permits the placeholder; the first case has to withdraw that to behave as with a
        // real module.
        allow_placeholder_algo_param_def(c.allow_placeholder);
        // Device version 1.3 selects the 105-field block the definitions were built for.
        start(R"("model_config_version": "0x102", "device_version": "0x00010003")");
        expect_write_refused(c.logged);
    }
}

TEST_F(ModelCfgModuleTest, NothingIsWrittenWhenNoFormApplies) {
    struct Case {
        const char* keys;
        const char* message;
    };
    for (const Case& c :
         {Case{R"("model_config_version": "0x100")", ""}, Case{R"("model_config_version": "0x0200")", ""},
          Case{R"("model_config_version": "0x102")",
               "No algorithm parameter block for device version 0x0203.\r\n"},
          Case{R"("model_config_version": "0x102", "faults": {"refuse_device_version": true})",
               "The device version could not be read.\r\n"}}) {
        SCOPED_TRACE(c.keys);
        start(c.keys);
        expect_write_refused(c.message);
    }
}

}  // namespace
}  // namespace kiv
