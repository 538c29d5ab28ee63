// The calibration transfer at the report level: what each reader fetches and
// checks, what each writer sends and in which order, the messages of every
// failure, and which operations the selectors pick.
#include "kivlib/cali_transfer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "cali_test_support.hpp"
#include "codec/bytes.hpp"
#include "codec/crc32.hpp"
#include "kivlib/dev_info.hpp"
#include "kivlib/device_control.hpp"
#include "kivlib/flash.hpp"
#include "kivlib_sim_fixture.hpp"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;
using codec::get_u32le;
using sim::TraceKind;

// Byte i is seed + 7i + i/512, modulo 256. The 7i part repeats after 256 bytes, so the last term
// adds one more for each 512 bytes: with seed 1, byte 0 is 1 and byte 512 is 1 + 3584 + 1 = 3586,
// which is 2 modulo 256. Data shifted by 512 bytes therefore still compares unequal.
Bytes pattern(std::size_t n, std::uint8_t seed) {
    Bytes v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 9));
    return v;
}

// An 8192-byte record buffer whose length word is `length`, the rest a pattern.
std::array<std::uint8_t, kCaliInfoSize> record_of_length(std::uint16_t length, std::uint8_t seed) {
    std::array<std::uint8_t, kCaliInfoSize> rec{};
    const Bytes p = pattern(rec.size(), seed);
    std::copy(p.begin(), p.end(), rec.begin());
    // The length word replaces the first two pattern bytes, low byte first, so 1876 (0x0754) is
    // stored as 0x54, 0x07. It is part of the record, and the CRCs the tests expect include it.
    codec::put_u16le(rec, 0, length);
    return rec;
}

// The helpers read the simulated module's memory directly or pick from the recorded trace. Neither
// way sends a report, so a test can call them between checks on the traffic without changing what
// it counts.
class CaliTransferTest : public test::SimModuleTest {
protected:
    Bytes area(std::size_t n) { return test::cali_area_bytes(module().state().flash, n); }
    kiv_fw_hdr module_header() {
        kiv_fw_hdr h;
        std::copy_n(module().state().device_info.begin(), kFwHdrSize, h.bytes.begin());
        return h;
    }
    // The offset field of every fetched report 4.
    std::vector<std::uint32_t> fetched_offsets() {
        std::vector<std::uint32_t> out;
        // The first four bytes form one little-endian word: identifier in bits 0 to 7, direction
        // in bit 8, offset from bit 9 up. For 04 C0 3F 00 the word is 0x003FC004, and shifting it
        // right by 9 gives 8160.
        for (const auto& e : trace().gets(kReportCode)) out.push_back(get_u32le(e.bytes, 0) >> 9);
        return out;
    }
    // Identifier and byte 1 of every report sent, in order.
    std::vector<std::pair<int, int>> sent() {
        std::vector<std::pair<int, int>> out;
        // For report 3, byte 1 holds the request bits. For report 4 it holds the direction bit and
        // the low seven bits of the offset, so there it varies with the chunk.
        for (const auto& e : trace().of_kind(TraceKind::set_feature))
            out.emplace_back(e.report_id(), e.bytes[1]);
        return out;
    }
};

std::vector<std::uint32_t> offsets_of(std::size_t chunks) {
    std::vector<std::uint32_t> out;
    // Four of a report's 1024 bytes are its head, which leaves 1020 for data. Nine chunks thus
    // start at 0, 1020 and so on up to 8160.
    for (std::size_t i = 0; i < chunks; ++i) out.push_back(static_cast<std::uint32_t>(i * 1020));
    return out;
}

TEST_F(CaliTransferTest, ReadRequestIsReport4InTheReadDirectionAtOffsetZeroWithNoData) {
    start();
    std::array<std::uint8_t, kCaliInfoSize> buf{};
    // This reader takes the number of bytes to fetch from the length word already in the buffer,
    // so the word has to be set before the call.
    codec::put_u16le(buf, 0, 8192);
    ASSERT_TRUE(get_cali_info_newer_fw(handle, buf)) << log_history();
    const auto requests = trace().sets(kReportCode);
    ASSERT_EQ(requests.size(), 1u);
    Bytes expected(1024, 0);
    expected[0] = 0x04;
    EXPECT_EQ(requests[0].bytes, expected);
    // The request comes before the first fetch.
    EXPECT_EQ(trace().entries.front().kind, TraceKind::set_feature);
}

TEST_F(CaliTransferTest, ReadersFetchAsManyReportsAsTheirLengthNeeds) {
    struct Case {
        const char* name;
        cali_info_reader read;
        std::uint16_t length_word;
        std::size_t reports;
        std::size_t bytes;  // copied into the buffer
    };
    // The newer reader fetches the length divided by 1020, rounded up: 8192 bytes fill eight
    // reports (8160 bytes) and leave 32 for a ninth, while 1021 bytes need a second report for a
    // single byte. The older reader fetches the full 8192 bytes whatever the word says.
    const Case cases[] = {
        {"r156 8192", get_cali_info_newer_fw, 8192, 9, 8192},
        {"r156 1021", get_cali_info_newer_fw, 1021, 2, 1021},
        {"r156 1020", get_cali_info_newer_fw, 1020, 1, 1020},
        {"r156 1", get_cali_info_newer_fw, 1, 1, 1},
        {"r156 0", get_cali_info_newer_fw, 0, 0, 0},
        {"r61 8192", kiv_get_cali_info_older_fw, 8192, 9, 8192},
        {"r61 ignores a short length word", kiv_get_cali_info_older_fw, 1876, 9, 8192},
        {"r61 ignores a zero length word", kiv_get_cali_info_older_fw, 0, 9, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        std::array<std::uint8_t, kCaliInfoSize> buf;
        // 0xEE marks what the reader has not touched. The length word goes in afterwards, because
        // the fill would overwrite it.
        buf.fill(0xEE);
        codec::put_u16le(buf, 0, c.length_word);
        ASSERT_TRUE(c.read(handle, buf)) << log_history();
        // The request goes out once even when the length is 0 and no fetch follows.
        EXPECT_EQ(trace().sets(kReportCode).size(), 1u);
        EXPECT_EQ(fetched_offsets(), offsets_of(c.reports));
        const Bytes stored = area(8192);
        if (c.bytes >= 2) {
            EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + c.bytes, stored.begin()));
        }
        if (c.bytes < buf.size()) {
            // Bytes 0 and 1 hold the length word the test put there, so the first byte that can
            // still show 0xEE is byte 2. A full read leaves nothing behind it, hence the condition
            // above.
            EXPECT_EQ(buf[std::max<std::size_t>(c.bytes, 2)], 0xEE) << "nothing behind the length";
        }
        EXPECT_EQ(log_history(), "");
    }
}

TEST_F(CaliTransferTest, LastChunkOfAFullReadCarries32Bytes) {
    start();
    std::array<std::uint8_t, kCaliInfoSize> buf{};
    ASSERT_TRUE(kiv_get_cali_info_older_fw(handle, buf));
    const auto gets = trace().gets(kReportCode);
    ASSERT_EQ(gets.size(), 9u);
    // Bytes 0 to 3 of the ninth report: identifier 4, read direction, offset 8160.
    EXPECT_EQ(Bytes(gets[8].bytes.begin(), gets[8].bytes.begin() + 4), (Bytes{0x04, 0xC0, 0x3F, 0x00}));
    // Eight chunks cover 8 x 1020 = 8160 bytes, so the last 32 bytes of the buffer come from the
    // start of the ninth report's data, right after its four head bytes.
    EXPECT_TRUE(std::equal(buf.begin() + 8160, buf.end(), gets[8].bytes.begin() + 4));
}

TEST_F(CaliTransferTest, ReportNamingAnotherOffsetEndsTheRead) {
    struct Case {
        cali_info_reader read;
        const char* name;
        std::uint32_t skip_at;
        const char* log;
        std::size_t filled;
    };
    // The fault makes the chunk with the given index name the offset of the next one. At index 3
    // the reader expects 3 x 1020 = 3060 and is told 4080; by then three chunks have been copied,
    // which is the 3060 bytes in the last column.
    const Case cases[] = {
        {kiv_get_cali_info_older_fw, "r61 first", 0,
         "report offset: 1020, offset: 0 @ kiv_get_cali_info_r61()\r\n", 0},
        {get_cali_info_newer_fw, "r156 first", 0, "report offset: 1020, offset: 0 @ get_cali_info_r156()\r\n",
         0},
        {get_cali_info_newer_fw, "r156 fourth", 3,
         "report offset: 4080, offset: 3060 @ get_cali_info_r156()\r\n", 3060},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(R"("faults": {"calibration_skip_offset_at_chunk": )" + std::to_string(c.skip_at) + "}");
        std::array<std::uint8_t, kCaliInfoSize> buf;
        buf.fill(0xEE);
        codec::put_u16le(buf, 0, 8192);
        EXPECT_FALSE(c.read(handle, buf));
        EXPECT_EQ(log_history(), c.log);
        // The reader stops at the mismatch and does not retry: index 3 means four fetches, the
        // last of them the bad one.
        EXPECT_EQ(trace().gets(kReportCode).size(), c.skip_at + 1);
        const Bytes stored = area(8192);
        EXPECT_TRUE(std::equal(buf.begin() + 2, buf.begin() + std::max<std::size_t>(c.filled, 2),
                               stored.begin() + 2));
        EXPECT_EQ(buf[std::max<std::size_t>(c.filled, 2)], 0xEE)
            << "the mismatched report's bytes are not copied";
    }
}

TEST_F(CaliTransferTest, FailedExchangeEndsTheReadWithItsMessages) {
    struct Case {
        cali_info_reader read;
        const char* direction;
        const char* log;
    };
    const Case cases[] = {
        {kiv_get_cali_info_older_fw, "set",
         "HidD_SetFeature() Error:[32]Broken pipe\r\n[0x00000020]\n @ kiv_get_cali_info_r61()\r\n"},
        {kiv_get_cali_info_older_fw, "get",
         "HidD_GetFeature() Error:[32]Broken pipe\r\n[0x00000020]\n @ kiv_get_cali_info_r61()\r\n"},
        {get_cali_info_newer_fw, "set",
         "HidD_SetFeature() Error:[32]Broken pipe\r\n @ get_cali_info_r156()\r\n"},
        {get_cali_info_newer_fw, "get",
         "HidD_GetFeature() Error:[32]Broken pipe\r\n @ get_cali_info_r156()\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        // Rejecting "set" stops the read at its request; rejecting "get" lets the request through
        // and fails the first fetch. The older reader also logs the error number in hexadecimal,
        // 32 being 0x20.
        start(std::string(R"("faults": {"reject": [{"report": 4, "direction": ")") + c.direction + "\"}]}");
        std::array<std::uint8_t, kCaliInfoSize> buf{};
        codec::put_u16le(buf, 0, 8192);
        EXPECT_FALSE(c.read(handle, buf));
        EXPECT_EQ(log_history(), c.log);
    }
}

TEST_F(CaliTransferTest, LengthWordBeyondTheBufferIsRefusedBeforeAnyTraffic) {
    start();
    // 8193 is the first length that no longer fits the 8192-byte buffer, and 0xFFFF is the largest
    // the word can hold. The older reader is not called here because it ignores the word.
    for (std::uint16_t length : {std::uint16_t{8193}, std::uint16_t{0xFFFF}}) {
        log_clear();
        auto rec = record_of_length(length, 1);
        EXPECT_FALSE(get_cali_info_newer_fw(handle, rec));
        EXPECT_FALSE(set_cali_info_newer_fw(handle, rec));
        EXPECT_FALSE(kiv_set_cali_info_older_fw(handle, rec));
        EXPECT_TRUE(trace().entries.empty()) << trace().to_text();
        EXPECT_EQ(log_history(),
                  " @ get_cali_info_r156()\r\n @ set_cali_info_r156()\r\n @ kiv_set_cali_info_r61()\r\n");
    }
}

TEST_F(CaliTransferTest, WriteOf1876BytesSetsTheHeaderThenSendsTwoChunks) {
    struct Case {
        cali_info_writer write;
        const char* versions;
        const char* name;
    };
    for (const Case& c : {Case{set_cali_info_newer_fw, "", "set_cali_info_r156"},
                          Case{kiv_set_cali_info_older_fw, R"("versions": {"normal": "2.2.1103.0"})",
                               "kiv_set_cali_info_r61"}}) {
        SCOPED_TRACE(c.name);
        start(c.versions);
        const auto rec = record_of_length(1876, 0x5A);
        // Taken before the write, since the write replaces the header in the module and the
        // expected header is built from the old one.
        const kiv_fw_hdr before = module_header();
        ASSERT_TRUE(c.write(handle, rec)) << log_history();
        EXPECT_TRUE(log_history().ends_with("The calibration checksum verified.\n")) << log_history();

        // The first report sent is the header with the new calibration length
        // (header offset 36) and CRC (offset 40), nothing else changed.
        const auto headers = trace().sets(kReportFwHdr);
        ASSERT_FALSE(headers.empty());
        const auto& first = headers.front().bytes;
        EXPECT_EQ(first[1], 0x00);
        // The header starts behind the report's four head bytes, so its offsets 36 and 40 lie at
        // report bytes 40 and 44.
        EXPECT_EQ(get_u32le(first, 4 + 36), 1876u);
        EXPECT_EQ(get_u32le(first, 4 + 40), calc_crc32(rec.data(), 1876));
        kiv_fw_hdr sent_hdr;
        // The copy runs to the end of the report, so report 3 must carry no more than kFwHdrSize
        // bytes after its head.
        std::copy(first.begin() + 4, first.end(), sent_hdr.bytes.begin());
        kiv_fw_hdr expected = before;
        codec::put_u32le(expected.bytes, 36, 1876);
        codec::put_u32le(expected.bytes, 40, calc_crc32(rec.data(), 1876));
        EXPECT_EQ(sent_hdr, expected);

        const auto chunks = trace().sets(kReportCode);
        ASSERT_EQ(chunks.size(), 2u);
        EXPECT_EQ(Bytes(chunks[0].bytes.begin(), chunks[0].bytes.begin() + 4),
                  (Bytes{0x04, 0x01, 0x00, 0x00}));
        // The second chunk's head is (1020 << 9) | (1 << 8) | 4 = 0x0007F904, stored low byte
        // first. The set bit 8 marks the write direction; in the first chunk, at offset 0, it is
        // the only bit set in byte 1.
        EXPECT_EQ(Bytes(chunks[1].bytes.begin(), chunks[1].bytes.begin() + 4),
                  (Bytes{0x04, 0xF9, 0x07, 0x00}));
        EXPECT_TRUE(std::equal(rec.begin(), rec.begin() + 1020, chunks[0].bytes.begin() + 4));
        EXPECT_TRUE(std::equal(rec.begin() + 1020, rec.begin() + 1876, chunks[1].bytes.begin() + 4));
        // 856 record bytes, then what the first chunk left behind.
        EXPECT_TRUE(std::equal(chunks[1].bytes.begin() + 4 + 856, chunks[1].bytes.end(),
                               chunks[0].bytes.begin() + 4 + 856));

        // Header, record, device information, the check, the verdict.
        const auto order = sent();
        EXPECT_EQ(order[0], (std::pair<int, int>{3, 0x00}));
        EXPECT_EQ(order[1].first, 4);
        EXPECT_EQ(order[2].first, 4);
        // The last two reports are found from the end because the number of reports in between
        // depends on the generation: the older writer sends the header a second time there.
        EXPECT_EQ(order[order.size() - 2], (std::pair<int, int>{3, 0x30}));  // both record CRCs
        EXPECT_EQ(order.back(), (std::pair<int, int>{3, 0x04}));             // check what was written
        // Each report 11 takes up to 1016 bytes, so the header and the version record need one
        // each and the 4096 bytes need five: four full ones and one of 32.
        EXPECT_EQ(trace().sets(kReportDevInfo).size(), 7u);                  // 68 + 364 + 4096 bytes

        const Bytes stored = area(1876);
        EXPECT_TRUE(std::equal(rec.begin(), rec.begin() + 1876, stored.begin()));
        EXPECT_EQ(module_header().region(FwRegion::calibration).length, 1876u);
        EXPECT_EQ(module_header().region(FwRegion::calibration).crc, calc_crc32(rec.data(), 1876));
        EXPECT_TRUE(module().state().code_verified);
    }
}

TEST_F(CaliTransferTest, OlderWriterRewritesTheDeviceInformationTheOlderWay) {
    start(R"("versions": {"normal": "2.2.1103.0"})");
    const auto rec = record_of_length(1876, 3);
    ASSERT_TRUE(kiv_set_cali_info_older_fw(handle, rec)) << log_history();
    // The older device-information writer sends the header once more before the area.
    const auto headers = trace().sets(kReportFwHdr);
    // The four are the header with the new calibration values, the header again from the
    // device-information writer, the request for both record checks and the request for the
    // calibration check.
    ASSERT_EQ(headers.size(), 4u);
    EXPECT_EQ(headers[1].bytes[1], 0x00);
    // The older firmware's 8-bit version record keeps its length of 184.
    EXPECT_EQ(module_header().region(FwRegion::version_string).length, 184u);
    EXPECT_EQ(trace().sets(kReportDevCtrl).size(), 0u) << "no announced model configuration read";
}

TEST_F(CaliTransferTest, ChecksumTestThatFailsMakesTheWriteFailAlthoughEveryReportWasAccepted) {
    struct Case {
        cali_info_writer write;
        const char* versions;
        const char* log_end;
    };
    for (const Case& c :
         {Case{set_cali_info_newer_fw, "", "The calibration checksum error. @ set_cali_info_r156()\r\n"},
          Case{kiv_set_cali_info_older_fw, R"("versions": {"normal": "2.0.0801.1"}, )",
               "The calibration checksum error. @ kiv_set_cali_info_r61()\r\n"}}) {
        // The version text, where there is one, ends in a comma so that the faults key can follow
        // it in the same JSON object. The newer case passes an empty text and runs on the
        // simulator's default version.
        start(std::string(c.versions) + R"("faults": {"fail_checks": ["calibration"]})");
        const auto rec = record_of_length(1876, 9);
        EXPECT_FALSE(c.write(handle, rec));
        EXPECT_TRUE(log_history().ends_with(c.log_end)) << log_history();
        EXPECT_EQ(log_history().find("verified"), std::string::npos);
        // No report was refused, so the failure can come only from the check's result. A caller
        // cannot take accepted reports as proof of a good write.
        for (const auto& e : trace().entries) EXPECT_TRUE(e.ok) << trace().to_text();
        EXPECT_FALSE(module().state().code_verified);
    }
}

TEST_F(CaliTransferTest, EachFailingStepOfTheWriteLogsItsMessage) {
    struct Case {
        const char* faults;
        const char* log_end;
    };
    // The rows follow the writer's steps: waiting for the module, sending the header, sending the
    // record, updating the device information, and the record checks that belong to that update.
    // Lower layers log first and the writer adds its own name last, which is why the comparison
    // looks at the end of the log.
    const Case cases[] = {
        {R"("always_busy": true)", "Wait the device timeout. @ set_cali_info_r156()\r\n"},
        {R"("reject": [{"report": 3, "direction": "get"}])",
         "Fail to get the firmware header. @ wait_dev_free()\r\n @ set_cali_info_r156()\r\n"},
        {R"("reject": [{"report": 3, "direction": "set"}])",
         "Fail to set the firmware header. @ set_cali_info_r156()\r\n"},
        {R"("reject": [{"report": 4, "direction": "set"}])",
         " @ set_fw_code()\r\nFail to set the firmware code. @ set_cali_info_r156()\r\n"},
        {R"("reject": [{"report": 11, "direction": "set"}])",
         "Fail to update the device information. @ set_cali_info_r156()\r\n"},
        {R"("fail_checks": ["model_config"])",
         "Check CRC error for MODEL CONFIG.\nFail to update the device information. @ "
         "set_cali_info_r156()\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        start(std::string(R"("faults": {)") + c.faults + "}");
        const auto rec = record_of_length(1876, 2);
        EXPECT_FALSE(set_cali_info_newer_fw(handle, rec));
        EXPECT_TRUE(log_history().ends_with(c.log_end)) << log_history();
        EXPECT_EQ(log_history().find("checksum verified"), std::string::npos);
    }
}

TEST_F(CaliTransferTest, SelectorsPickTheGenerationByTheNormalCodeVersion) {
    struct Case {
        const char* normal;
        bool older;
    };
    // The change lies between 2.2.1103.0 and 2.2.1103.1, so the last component alone can decide.
    // 1.2.0330.4 counts as older although it ends in 4, because the components further left weigh
    // more.
    for (const Case& c : {Case{"2.2.1103.1", false}, Case{"2.2.1103.0", true}, Case{"2.3.1204.1", false},
                          Case{"2.2.1103.2", false}, Case{"1.2.0330.4", true}}) {
        SCOPED_TRACE(c.normal);
        start(std::string(R"("versions": {"normal": ")") + c.normal + "\"}");
        EXPECT_EQ(select_get_cali_info(handle),
                  c.older ? &kiv_get_cali_info_older_fw : &get_cali_info_newer_fw);
        EXPECT_EQ(select_set_cali_info(handle),
                  c.older ? &kiv_set_cali_info_older_fw : &set_cali_info_newer_fw);
        EXPECT_EQ(log_history(), "");
        // The selection reads only the version strings.
        for (const auto& e : trace().entries) EXPECT_EQ(e.report_id(), 8);
    }
}

TEST_F(CaliTransferTest, SelectorsGiveNothingWhenTheVersionCannotBeRead) {
    start(R"("version_record_version": "0x0200")");
    EXPECT_EQ(select_get_cali_info(handle), nullptr);
    EXPECT_EQ(select_set_cali_info(handle), nullptr);
    // The message appears twice because each selector reads the version for itself. The result is
    // a null function pointer, so a caller has to test it before calling through it.
    EXPECT_EQ(log_history(),
              "Fail to get the version string.\n @ kiv_fw_ver_cmp()\r\n"
              "Fail to get the version string.\n @ kiv_fw_ver_cmp()\r\n");
    EXPECT_TRUE(trace().sets(kReportCode).empty());
}

}  // namespace
}  // namespace kiv
