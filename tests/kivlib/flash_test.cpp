/*
 * Exercises the flash-writing calls against a simulated module, from single chunks up to
 * programming and verifying the normal code. A test starts the simulator in the mode it needs,
 * makes the call, and then looks at three things: the trace of reports, the module's own flash and
 * header, and the log. Two write paths are covered: code reports with 1020 data bytes, used in
 * update mode, and flash reports with 1012, used in flash_builder mode. The order of reports
 * matters as much as their content, so several tests check the sequence of writes.
 */
#include "kivlib/flash.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "codec/bytes.hpp"
#include "codec/crc32.hpp"
#include "kivlib/dev_info.hpp"
#include "kivlib/device_control.hpp"
#include "kivlib_sim_fixture.hpp"

namespace kiv {
namespace {

using codec::get_u32le;
using sim::TraceKind;

// Without the i >> 8 term the pattern would repeat after 256 bytes, because 13 * 256 is 0 in a
// byte. With it, seed 0 gives 0 at index 0 but 1 at index 256, so data misplaced by a whole block
// is noticed.
std::vector<std::uint8_t> flash_pattern(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 13 + (i >> 8));
    return v;
}

class FlashTest : public test::SimModuleTest {
protected:
    kiv_fw_hdr module_header() {
        kiv_fw_hdr h;
        // Copied from the start of the module's device information at the time of the call, so
        // calling it again after a write shows the rewritten header.
        std::copy_n(module().state().device_info.begin(), kFwHdrSize, h.bytes.begin());
        return h;
    }
    // The module's flash from the normal code's address on.
    std::span<const std::uint8_t> normal_code_area() {
        return std::span<const std::uint8_t>(module().state().flash)
            .subspan(module_header().region(FwRegion::normal_code).offset);
    }
    // Identifier and byte 1 of every report sent, in order.
    std::vector<std::pair<int, int>> sent() {
        std::vector<std::pair<int, int>> out;
        for (const auto& e : trace().of_kind(TraceKind::set_feature))
            out.emplace_back(e.report_id(), e.bytes[1]);
        return out;
    }
};

// The word is the address shifted left by 9, plus bit 8 and identifier 4, stored little-endian.
// 1020 becomes 0x7F800, and adding 0x104 gives 0x7F904, stored as 04 F9 07 00. That leaves 23 bits
// for the address: 0x7FFFFF fills them, and 0x800000 + 1020 loses its top bit and looks just like
// 1020.
TEST(CodeChunkWordTest, AddressSitsAboveTheIdentifierAndBit8) {
    struct Case {
        std::uint32_t address;
        std::array<std::uint8_t, 4> bytes;
    };
    for (const Case& c :
         {Case{0, {0x04, 0x01, 0x00, 0x00}}, Case{1020, {0x04, 0xF9, 0x07, 0x00}},
          Case{0x7FFFFF, {0x04, 0xFF, 0xFF, 0xFF}}, Case{0x800000 + 1020, {0x04, 0xF9, 0x07, 0x00}}}) {
        std::array<std::uint8_t, 4> b{};
        codec::put_u32le(b, 0, code_chunk_word(c.address));
        EXPECT_EQ(b, c.bytes) << std::hex << c.address;
    }
}

TEST_F(FlashTest, SetFwCodeSends1020BytesPerReport) {
    // 1020 bytes fill one report exactly; one byte more needs a second report that carries a
    // single new byte.
    for (std::uint32_t len : {1020u, 1021u}) {
        SCOPED_TRACE(len);
        start(R"("mode": "update")");
        const auto code = flash_pattern(len, 0x31);
        ASSERT_TRUE(set_fw_code(handle, 0, code.data(), len)) << log_history();
        const auto reports = trace().sets(kReportCode);
        ASSERT_EQ(reports.size(), len == 1020 ? 1u : 2u);
        const auto& first = reports[0].bytes;
        EXPECT_EQ(std::vector<std::uint8_t>(first.begin(), first.begin() + 4),
                  (std::vector<std::uint8_t>{0x04, 0x01, 0x00, 0x00}));
        EXPECT_TRUE(std::equal(code.begin(), code.begin() + 1020, first.begin() + 4));
        if (len == 1021) {
            const auto& second = reports[1].bytes;
            EXPECT_EQ(std::vector<std::uint8_t>(second.begin(), second.begin() + 5),
                      (std::vector<std::uint8_t>{0x04, 0xF9, 0x07, 0x00, code[1020]}));
            // No length field: the rest is what the first chunk left behind.
            EXPECT_TRUE(std::equal(second.begin() + 5, second.end(), first.begin() + 5));
        }
        EXPECT_TRUE(std::equal(code.begin(), code.end(), normal_code_area().begin()));
        // The module is asked whether it is free before every chunk.
        EXPECT_EQ(trace().gets(kReportFwHdr).size(), reports.size());
    }
}

TEST_F(FlashTest, SetFwCodeStopsAtTheFirstRefusedChunk) {
    start(R"("mode": "update", "faults": {"reject": [{"report": 4, "direction": "set"}]})");
    // 3000 bytes would take three reports. The refused one is in the trace as well, so a count of
    // 1 means that nothing followed it.
    const auto code = flash_pattern(3000, 1);
    EXPECT_FALSE(set_fw_code(handle, 0, code.data(), 3000));
    EXPECT_EQ(trace().reports(kReportCode).size(), 1u);
    EXPECT_TRUE(log_history().ends_with(" @ set_fw_code()\r\n")) << log_history();
}

TEST_F(FlashTest, SetFlashCodeSendsChunksBackToBack) {
    start(R"("mode": "flash_builder")");
    const auto data = flash_pattern(2024, 0x77);
    ASSERT_TRUE(set_flash_code(handle, 0x20000, data.data(), 2024)) << log_history();
    const auto reports = trace().sets(kReportFlash);
    ASSERT_EQ(reports.size(), 2u);
    // The second address is the first plus one chunk: 0x20000 + 1012 (0x3F4) = 0x203F4.
    const std::uint32_t addresses[] = {0x20000, 0x203F4};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& r = reports[i].bytes;
        EXPECT_EQ(r[0], 0x20);
        EXPECT_EQ(r[1] | r[2] | r[3], 0);
        EXPECT_EQ(get_u32le(r, 4), addresses[i]);
        EXPECT_EQ(get_u32le(r, 8), 1012u);
        EXPECT_TRUE(std::equal(data.begin() + 1012 * i, data.begin() + 1012 * (i + 1), r.begin() + 12));
    }
    // Unlike set_fw_code, which reads the header before its chunks, this path does not ask the
    // module whether it is free.
    EXPECT_EQ(trace().gets(kReportFwHdr).size(), 0u);
    // Report-32 addresses count from the flash layout window at 0x20000.
    EXPECT_TRUE(std::equal(data.begin(), data.end(), module().state().flash.begin() + 0x40000));
}

TEST_F(FlashTest, UpdateFlashCodeNamesItselfWhenTheWriteFails) {
    start(R"("mode": "flash_builder", "faults": {"reject": [{"report": 32, "direction": "set"}]})");
    const auto data = flash_pattern(10, 0);
    // The outer call adds its line after that of set_flash_code, so the log reads from the
    // innermost failure outwards.
    EXPECT_FALSE(kiv_update_flash_code(handle, data.data(), 0, 10));
    EXPECT_TRUE(log_history().ends_with(
        " @ set_flash_code()\r\nFail to set the firmware code. @ kiv_update_flash_code()\r\n"))
        << log_history();
}

TEST_F(FlashTest, UpdateHeaderRequestsCarryTheirFieldsWhereTheKindPutsThem) {
    start(R"("mode": "flash_builder", "reset_off_bus_ms": 10)");
    ASSERT_TRUE(kiv_set_update_hdr(handle, update_hdr_kind::range_check, 0x20000, 0x60000, 0xCAFEF00D));
    // This kind puts the two numbers in bytes 16 to 23 instead of 4 to 11, and marks itself in
    // byte 3 instead of byte 2. It has no room for a CRC: 0x12345678 must not appear in the
    // report.
    ASSERT_TRUE(kiv_set_update_hdr(handle, update_hdr_kind::switch_to_update, 0x24000, 0x8000, 0x12345678));
    const auto reports = trace().sets(kReportUpdateHdr);
    ASSERT_EQ(reports.size(), 2u);
    const std::vector<std::uint8_t> range = {0x21, 0,    1,    0,    0x00, 0x00, 0x02, 0x00,
                                             0x00, 0x00, 0x06, 0x00, 0x0D, 0xF0, 0xFE, 0xCA,
                                             0,    0,    0,    0,    0,    0,    0,    0};
    const std::vector<std::uint8_t> to_update = {
        0x21, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x40, 0x02, 0x00, 0x00, 0x80, 0x00, 0x00};
    EXPECT_EQ(reports[0].bytes, range);
    EXPECT_EQ(reports[1].bytes, to_update);
}

TEST_F(FlashTest, RangeCheckAnswersWhetherTheChainedCrcOfTheWrittenRegionsMatched) {
    for (bool corrupt : {false, true}) {
        SCOPED_TRACE(corrupt);
        start(R"("mode": "flash_builder")");
        const auto a = flash_pattern(1500, 3);
        const auto b = flash_pattern(700, 9);
        // The CRC of a is the starting value for b, so the result depends on the order of writing,
        // not on the addresses: a is written first, at 0x10000, and b second, at the lower
        // 0x00100.
        std::uint32_t crc = calc_crc32_from(calc_crc32(a.data(), 1500), b.data(), 700);
        if (corrupt) crc ^= 1;
        // The range and the expected CRC are announced before the data is written, and the verdict
        // is fetched afterwards. A wrong CRC does not make the writes fail; it shows in the result
        // alone.
        ASSERT_TRUE(kiv_set_update_hdr(handle, update_hdr_kind::range_check, 0x20000, 0x60000, crc));
        ASSERT_TRUE(kiv_update_flash_code(handle, a.data(), 0x10000, 1500));
        ASSERT_TRUE(kiv_update_flash_code(handle, b.data(), 0x00100, 700));
        // Neither 0 nor 1, so a result that was not filled in cannot pass for a verdict.
        std::uint8_t result = 0xEE;
        ASSERT_TRUE(kiv_get_update_hdr(handle, &result));
        EXPECT_EQ(result, corrupt ? 0 : 1);
        const auto gets = trace().gets(kReportUpdateHdr);
        ASSERT_EQ(gets.size(), 1u);
        EXPECT_EQ(gets[0].bytes.size(), kReportUpdateHdrLen);
    }
}

TEST_F(FlashTest, NormalCodeIsProgrammedAndVerified) {
    start(R"("mode": "update")");
    const auto code = flash_pattern(5000, 0x42);
    ASSERT_TRUE(kiv_set_normal_code(handle, {}, {}, code.data(), 5000)) << log_history();
    EXPECT_TRUE(log_history().ends_with("The normal code checksum verified.\r\n"));
    const FwRegionDesc d = module_header().region(FwRegion::normal_code);
    EXPECT_EQ(d.length, 5000u);
    EXPECT_EQ(d.crc, calc_crc32(code.data(), 5000));
    EXPECT_TRUE(std::equal(code.begin(), code.end(), normal_code_area().begin()));
    // Header first, then the code, the device information, the two checks, the code check.
    const auto order = sent();
    // Keeps the indexing below within bounds. The last two writes are header reports whose byte 1
    // holds the request: 0x30 is what fw_request_bits gives for 24, and 0x04 what it gives for 2.
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order.front(), (std::pair<int, int>{3, 0x00}));
    EXPECT_EQ(order[1].first, 4);
    EXPECT_EQ(order[order.size() - 2], (std::pair<int, int>{3, 0x30}));
    EXPECT_EQ(order.back(), (std::pair<int, int>{3, 0x04}));
}

TEST_F(FlashTest, OlderNormalCodeWriterSendsTheCodeBeforeTouchingTheHeader) {
    start(R"("mode": "update")");
    const auto code = flash_pattern(2100, 0x42);
    ASSERT_TRUE(kiv_set_normal_code_older_fw(handle, {}, {}, code.data(), 2100)) << log_history();
    EXPECT_TRUE(log_history().starts_with("Write code to the flash...done.\r\n")) << log_history();
    const auto order = sent();
    // 2100 bytes make three code reports (1020 + 1020 + 60), so entries 0 to 2 are code and entry
    // 3 is the first header write. Changing the length moves that index.
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ(order[0].first, 4);
    EXPECT_EQ(order[1].first, 4);
    EXPECT_EQ(order[2].first, 4);
    EXPECT_EQ(order[3], (std::pair<int, int>{3, 0x00}));  // the older writer's plain header write
    EXPECT_EQ(order.back(), (std::pair<int, int>{3, 0x04}));
    EXPECT_EQ(module_header().region(FwRegion::normal_code).crc, calc_crc32(code.data(), 2100));
}

TEST_F(FlashTest, EmptyCodeStillRewritesTheDeviceInformationAndIsVerified) {
    using Writer = bool (*)(kiv_handle, std::span<const std::uint8_t>, std::span<const std::uint8_t>,
                            const std::uint8_t*, std::uint32_t);
    for (Writer write : {Writer{kiv_set_normal_code}, Writer{kiv_set_normal_code_older_fw}}) {
        start(R"("mode": "update")");
        // A null pointer is accepted together with length 0. No code report goes out, but the
        // header still gets length 0 and CRC 0, and the code check is still requested last.
        ASSERT_TRUE(write(handle, {}, {}, nullptr, 0)) << log_history();
        EXPECT_EQ(trace().sets(kReportCode).size(), 0u);
        EXPECT_EQ(trace().sets(kReportDevInfo).size(), 7u);
        const FwRegionDesc d = module_header().region(FwRegion::normal_code);
        EXPECT_EQ(d.length, 0u);
        EXPECT_EQ(d.crc, 0u);
        EXPECT_EQ(sent().back(), (std::pair<int, int>{3, 0x04}));
    }
}

TEST_F(FlashTest, CodeTheModuleRejectsEndsWithTheChecksumError) {
    struct Case {
        bool (*write)(kiv_handle, std::span<const std::uint8_t>, std::span<const std::uint8_t>,
                      const std::uint8_t*, std::uint32_t);
        const char* log_end;
    };
    for (const Case& c :
         {Case{kiv_set_normal_code, "The normal code checksum error. @ kiv_set_normal_code()\r\n"},
          Case{kiv_set_normal_code_older_fw,
               "The normal code checksum error. @ kiv_set_normal_code_r61()\r\n"}}) {
        // The fault affects the module's verdict and not the writes, so the call gets through the
        // programming and fails at the final check. The older writer logs itself as
        // kiv_set_normal_code_r61, which differs from its function name.
        start(R"("mode": "update", "faults": {"fail_checks": ["code"]})");
        const auto code = flash_pattern(100, 0);
        EXPECT_FALSE(c.write(handle, {}, {}, code.data(), 100));
        EXPECT_TRUE(log_history().ends_with(c.log_end)) << log_history();
    }
}

}  // namespace
}  // namespace kiv
