// The simulated module's reports 3 and 10, through its HID backend.
#include <gtest/gtest.h>

#include <cerrno>

#include "codec/crc32.hpp"
#include "sim/layout.hpp"
#include "sim_test_support.hpp"

namespace kiv::test {
namespace {

// Reports 3 and 10 are exchanged with a simulated module, and the answers are compared with its
// internal flash, device information area and header. Each test calls open_module before using h.
// Report 3 is 72 bytes, a 4-byte head and a 68-byte firmware header, and its byte 1 carries
// requests on a set and status on a get. Report 10 is 64 bytes: a set leaves a command, and a
// following get returns the answer as a word at byte 8.
class SimModuleReports : public SimBusTest {
protected:
    void open_module(const std::string& keys = {}) {
        if (keys.empty())
            start_default();
        else
            start_module(keys);
        // The module is opened under the identifier it currently lists, so scenarios that change
        // its mode need no fixed product number here.
        h = open_id(module().listed_id().vendor, module().listed_id().product);
        ASSERT_NE(h, platform::kInvalidHandle);
    }
    // The header must be at most 68 bytes, since it is copied to byte 4 of a 72-byte report
    // without a length check.
    Bytes header_report(std::uint8_t flags, const Bytes& header) {
        Bytes r(72, 0);
        r[0] = 3;
        r[1] = flags;
        std::copy(header.begin(), header.end(), r.begin() + 4);
        return r;
    }
    // Call this directly after the refused exchange, because it reads the backend's last error. A
    // refusal is a broken pipe, distinct from a lost device.
    void expect_rejected() {
        const auto err = hid().last_error();
        EXPECT_EQ(err.code, EPIPE);
        EXPECT_EQ(err.text, "Broken pipe\r\n");
        EXPECT_FALSE(err.not_connected);
    }
    platform::hid_handle h = platform::kInvalidHandle;
};

TEST_F(SimModuleReports, DefaultHeaderDescribesTheFlashAndRecords) {
    open_module();
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{id_text(V, 0x3008)}));
    Bytes r = get(h, 3, 72);
    ASSERT_EQ(r.size(), 72u);
    // 0x34 is 0x04 for verified code, 0x10 and 0x20 for the two record CRCs, with busy bit 0x01
    // clear.
    EXPECT_EQ(r[1], 0x34) << "code verified, both CRCs correct, not busy";
    EXPECT_EQ(r[2], 0);
    EXPECT_EQ(r[3], 0);
    EXPECT_EQ(r[4 + 4] & 1, 0) << "normal mode";

    const auto& s = module().state();
    // The offset is widened before the addition so that a large offset and length cannot wrap in
    // 32 bits and pass the bounds check.
    auto crc_of = [](const std::vector<std::uint8_t>& area, std::uint32_t at, std::uint32_t len) {
        EXPECT_LE(std::size_t{at} + len, area.size());
        return calc_crc32(area.data() + at, len);
    };
    struct Region {
        const char* name;
        std::size_t desc;
    };
    // Descriptors are 12 bytes apart, each with offset, length and CRC as 32-bit words. The last
    // starts at 56 and so ends at 68, the size of the header.
    for (auto reg : {Region{"update code", 8}, Region{"normal code", 20}, Region{"calibration", 32},
                     Region{"version string", 44}, Region{"model config", 56}}) {
        const std::uint32_t off = word(r, 4 + reg.desc), len = word(r, 4 + reg.desc + 4),
                            crc = word(r, 4 + reg.desc + 8);
        EXPECT_GT(len, 0u) << reg.name;
        EXPECT_EQ(crc_of(s.flash, off, len), crc) << reg.name;
    }
    // The records of the device information area match the header's lengths and CRCs.
    EXPECT_EQ(word(r, 4 + 48), 364u);
    // The version string's descriptor at 44 has its length at 48 and its CRC at 52. The same CRC
    // must fit the copy at 0x4000 in the device information area, not just the one in flash.
    EXPECT_EQ(crc_of(s.device_info, 0x4000, 364), word(r, 4 + 52));
    EXPECT_EQ(crc_of(s.device_info, 0x8000, word(r, 4 + 60)), word(r, 4 + 64));
    // Code regions hold code, not erased flash.
    EXPECT_NE(s.flash[word(r, 4 + 20)], 0xFF);
}

TEST_F(SimModuleReports, VersionRecordCarriesTheScenarioVersionsAsWideText) {
    open_module(R"("versions": {"boot": "1.0.0000.7", "normal": "2.2.1103.1"})");
    const auto& info = module().state().device_info;
    // Characters are two bytes, low byte first, and a zero pair ends the text. Keeping the low
    // byte is enough for digits and dots.
    auto text_at = [&](std::size_t at) {
        std::string s;
        for (std::size_t i = at; info[i] || info[i + 1]; i += 2) s += static_cast<char>(info[i]);
        return s;
    };
    EXPECT_EQ(info[0x4000] | info[0x4001] << 8, 364);
    EXPECT_EQ(info[0x4002] | info[0x4003] << 8, 0x101);
    // Three text fields of 120 bytes follow the 4-byte head, at 4, 124 and 244, and end at 364,
    // the record length checked above.
    EXPECT_EQ(text_at(0x4000 + 4), "1.0.0000.7");
    EXPECT_EQ(text_at(0x4000 + 124), "2.2.1103.1");
    EXPECT_EQ(text_at(0x4000 + 244), "2.3.1204.1") << "update keeps its default";
}

TEST_F(SimModuleReports, HeaderWriteStoresTheHeaderAsGiven) {
    open_module();
    Bytes header(68);
    // The bytes run from 0x80 to 0xC3, all different and none zero, so a shifted or dropped byte
    // shows in the comparison.
    for (std::size_t i = 0; i < header.size(); ++i) header[i] = static_cast<std::uint8_t>(0x80 + i);
    ASSERT_TRUE(set(h, header_report(0, header)));
    Bytes r = get(h, 3, 72);
    ASSERT_EQ(r.size(), 72u);
    EXPECT_EQ(Bytes(r.begin() + 4, r.end()), header);
    EXPECT_EQ(Bytes(module().header().begin(), module().header().end()), header);
    EXPECT_EQ(module().mode(), sim::FwMode::normal) << "the mode bit waits for the next restart";
}

TEST_F(SimModuleReports, RequestBitsRunTheirChecks) {
    struct Case {
        std::uint8_t flags;
        std::uint8_t status;  // byte 1 afterwards
    };
    // Everything starts failed; only the checks asked for set their flag again.
    for (auto c : {Case{0x00, 0x00}, Case{0x04, 0x04}, Case{0x10, 0x10}, Case{0x20, 0x20}, Case{0x30, 0x30},
                   Case{0x03, 0x00}}) {
        open_module(R"("status": {"code_verified": false, "version_string_crc_ok": false,
                                  "model_config_crc_ok": false})");
        // The header is the module's own, so its CRCs match the stored records and a requested
        // check can succeed. The scenario forces the starting flags to failed, not the data.
        Bytes header(module().header().begin(), module().header().end());
        ASSERT_TRUE(set(h, header_report(c.flags, header)));
        EXPECT_EQ(get(h, 3, 72).at(1), c.status) << "request byte " << int(c.flags);
        // The reset request 0x08 is left out of the cases, so the module has to stay on the bus.
        EXPECT_TRUE(module().on_bus());
    }
}

TEST_F(SimModuleReports, DeviceControlAnswersTheLastCommand) {
    struct Case {
        const char* mode;
        std::uint32_t answer;
    };
    for (auto c : {Case{"normal", 0x50}, Case{"update", 0x58}, Case{"flash_builder", 0x49}}) {
        open_module(std::string(R"("mode": ")") + c.mode + R"(", "device_version": "0x00010234")");
        // A new module is started for each mode, so no answer from the previous case can be left
        // over.
        EXPECT_EQ(word(get(h, 10, 64), 8), 0u) << "nothing asked yet";
        EXPECT_EQ(ask(h, 0x05000000), c.answer) << c.mode;
        EXPECT_EQ(ask(h, 0x40010000, 2), 0x00010234u);
        EXPECT_EQ(word(get(h, 10, 64), 8), 0x00010234u) << "a second get repeats the answer";
        // This command answers zero, which must replace the device version left by the command
        // before it.
        EXPECT_EQ(ask(h, 8), 0u) << "begin model-configuration read";
    }
}

TEST_F(SimModuleReports, AnswerReplacesTheHostBuffer) {
    open_module();
    ASSERT_TRUE(set(h, dev_ctrl(0x05000000)));
    // The buffer is filled with 0xAA so that the zeros in the answer must come from the module.
    // All 64 bytes are compared, not just the answer word.
    Bytes r(64, 0xAA);
    r[0] = 10;
    ASSERT_TRUE(hid().get_feature(h, r.data(), r.size()));
    Bytes expected(64, 0);
    expected[0] = 10;
    expected[8] = 0x50;
    EXPECT_EQ(r, expected);
}

TEST_F(SimModuleReports, RefusesWhatItDoesNotServe) {
    open_module();
    struct Case {
        const char* what;
        bool set;
        Bytes bytes;
    };
    // Lengths must match exactly: 71 and 73 bytes are refused where 72 is served, and 65 where 64
    // is. The last case has a valid length but an unknown command, so it is the content that is
    // refused.
    const Case cases[] = {
        {"header report one byte short", true, report(3, 71)},
        {"header report one byte long", false, report(3, 73)},
        {"device control with a wrong length", false, report(10, 65)},
        {"unknown report", true, report(2, 64)},
        {"unknown report", false, report(99, 64)},
        {"camera register report is never read", false, report(5, 12)},
        {"unknown device-control command", true, dev_ctrl(0x12345678)},
    };
    for (const auto& c : cases) {
        // The case is const and the backend takes a writable buffer, so it works on a copy.
        Bytes b = c.bytes;
        const bool ok =
            c.set ? hid().set_feature(h, b.data(), b.size()) : hid().get_feature(h, b.data(), b.size());
        EXPECT_FALSE(ok) << c.what;
        expect_rejected();
    }
    EXPECT_FALSE(get(h, 3, 72).empty()) << "the module still answers";
    // A refused exchange is still recorded in the trace, marked as not ok.
    EXPECT_TRUE(sim->trace().reports(99).at(0).ok == false);
}

}  // namespace
}  // namespace kiv::test
