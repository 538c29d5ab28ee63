/*
 * Runs the device-information writers against a simulated module and compares three things: the
 * reports recorded in the trace, the bytes that end up in the module, and the log. The area
 * written has the firmware header at 0, the version record at 0x4000 and the model configuration
 * at 0x8000, and the header's descriptors give the length and CRC of both records. Three writers
 * with one signature put these parts together, and set_dev_info sends data to the area in chunks.
 * A test calls start() with the module's settings before it uses the handle, the module or the
 * trace, and starts anew where it needs a fresh module.
 */
#include "kivlib/dev_info.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "codec/bytes.hpp"
#include "codec/crc32.hpp"
#include "kivlib/device_control.hpp"
#include "kivlib/flash.hpp"
#include "kivlib/mode_switch.hpp"
#include "kivlib_sim_fixture.hpp"

namespace kiv {
namespace {

using codec::get_u16le;
using codec::put_u16le;
using sim::TraceKind;

class DevInfoTest : public test::SimModuleTest {
protected:
    // This is a view of the module's live memory, not a copy, so it shows the new bytes after a
    // write. A test that needs the old contents has to copy them first.
    std::span<const std::uint8_t> area() { return module().state().device_info; }
    kiv_fw_hdr module_header() {
        kiv_fw_hdr h;
        std::copy_n(area().begin(), kFwHdrSize, h.bytes.begin());
        return h;
    }
    // Polling for a free module fetches the header once per poll, so this count is the number of
    // polls.
    std::size_t header_reads() { return trace().gets(kReportFwHdr).size(); }
};

std::vector<std::uint8_t> info_pattern(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> v(n);
    // The values repeat after 256 bytes, but a chunk of 1016 bytes is not a multiple of that: 7 x
    // 1016 = 7112 is 200 modulo 256, so neighbouring chunks start with different values and a swap
    // would show.
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 7);
    return v;
}

// A model configuration record: its length word, version word, then a pattern.
std::vector<std::uint8_t> model_cfg(std::uint16_t length, std::uint16_t version, std::size_t buffer = 4096) {
    // The buffer size and the length word are set independently, so a test can build a record that
    // claims more bytes than its buffer has.
    auto v = info_pattern(buffer, 0x40);
    put_u16le(v, 0, length);
    put_u16le(v, 2, version);
    return v;
}

TEST_F(DevInfoTest, WaitDevFreePollsUntilTheModuleIsFree) {
    struct Case {
        const char* status;
        bool free;
        std::size_t reads;
    };
    // The limit is 1000 polls. With 999 busy answers the thousandth poll still finds the module
    // free; with 1000 the wait gives up after the same number of reads and logs the timeout.
    for (const Case& c : {Case{R"("status": {"busy_reads_left": 0})", true, 1},
                          Case{R"("status": {"busy_reads_left": 999})", true, 1000},
                          Case{R"("status": {"busy_reads_left": 1000})", false, 1000},
                          Case{R"("faults": {"always_busy": true})", false, 1000}}) {
        SCOPED_TRACE(c.status);
        start(c.status);
        EXPECT_EQ(wait_dev_free(handle), c.free);
        EXPECT_EQ(header_reads(), c.reads);
        EXPECT_EQ(log_history(), c.free ? "" : "Wait the device timeout.");
    }
}

TEST_F(DevInfoTest, SetDevInfoSendsChunksOfAtMost1016Bytes) {
    struct Case {
        std::uint32_t len;
        std::vector<std::uint16_t> chunk_lengths;
    };
    // A length of 0 succeeds without a report. 1017 is the first length that needs a second chunk,
    // and 4096 splits into 4 x 1016 = 4064 plus 32.
    for (const Case& c : {Case{0, {}}, Case{1016, {1016}}, Case{1017, {1016, 1}}, Case{364, {364}},
                          Case{4096, {1016, 1016, 1016, 1016, 32}}}) {
        SCOPED_TRACE(c.len);
        start();
        const auto data = info_pattern(c.len, 0x11);
        ASSERT_TRUE(set_dev_info(handle, 0x8000, data.data(), c.len));

        const auto reports = trace().sets(kReportDevInfo);
        ASSERT_EQ(reports.size(), c.chunk_lengths.size());
        std::uint32_t at = 0;
        for (std::size_t i = 0; i < reports.size(); ++i) {
            const auto& r = reports[i].bytes;
            ASSERT_EQ(r.size(), kReportDevInfoLen);
            EXPECT_EQ(r[0], 0x0B);
            EXPECT_EQ(r[1] | r[2] | r[3], 0);
            // Each chunk names its absolute place in the area, not its place in the data: the
            // second chunk of a write to 0x8000 says 0x8000 + 1016 = 0x83F8. The length field
            // counts data bytes and leaves out the eight head bytes.
            EXPECT_EQ(get_u16le(r, 4), 0x8000 + at);
            EXPECT_EQ(get_u16le(r, 6), c.chunk_lengths[i]);
            EXPECT_TRUE(std::equal(data.begin() + at, data.begin() + at + c.chunk_lengths[i], r.begin() + 8));
            at += c.chunk_lengths[i];
        }
        EXPECT_TRUE(std::equal(data.begin(), data.end(), area().begin() + 0x8000));
    }
}

TEST_F(DevInfoTest, ShortLastChunkCarriesThePreviousChunksTail) {
    start();
    const auto data = info_pattern(1017, 0x11);
    ASSERT_TRUE(set_dev_info(handle, 0x4000, data.data(), 1017));
    const auto reports = trace().sets(kReportDevInfo);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].bytes[8], data[1016]);
    // Bytes after the one new byte are what the first chunk left in the report.
    EXPECT_TRUE(
        std::equal(reports[1].bytes.begin() + 9, reports[1].bytes.end(), reports[0].bytes.begin() + 9));
}

TEST_F(DevInfoTest, ChangedModeBitComesBackAsTheHeaderTheModuleReports) {
    start();
    const kiv_fw_hdr before = module_header();
    kiv_fw_hdr hdr = before;
    // The bit changes only in the local copy; the module still holds the old header until the
    // writer sends this one.
    hdr.set_mode_bit(1);

    ASSERT_TRUE(update_dev_info(handle, &hdr, {}, {})) << log_history();
    const kiv_fw_hdr after = module_header();
    // On success the writer replaces the caller's header with the module's, so it now also holds
    // the new lengths and CRCs.
    EXPECT_EQ(hdr, after);
    EXPECT_EQ(after.mode_bit(), 1);
    // Only the mode bit and the two record descriptors' lengths and CRCs may change.
    for (std::size_t i = 0; i < kFwHdrSize; ++i) {
        // Descriptors are 12 bytes apart, and the length and CRC take eight of them: 48 to 55 for
        // the version record, 60 to 67 for the model configuration. The other four bytes of each
        // descriptor must stay as they were.
        const bool may_change = i == fw_hdr_off::mode_byte || (i >= 48 && i < 56) || (i >= 60 && i < 68);
        if (!may_change) {
            EXPECT_EQ(after.bytes[i], before.bytes[i]) << "header byte " << i;
        }
    }
    // The loop lets the whole mode byte differ, so this line makes sure that its other seven bits
    // are kept.
    EXPECT_EQ(after.bytes[4] & 0xFE, before.bytes[4] & 0xFE);
    const FwRegionDesc ver = after.region(FwRegion::version_string);
    const FwRegionDesc cfg = after.region(FwRegion::model_config);
    EXPECT_EQ(ver.length, 364u);
    EXPECT_EQ(ver.crc, calc_crc32(area().data() + 0x4000, 364));
    EXPECT_EQ(cfg.length, 4096u);
    EXPECT_EQ(cfg.crc, calc_crc32(area().data() + 0x8000, 4096));
    EXPECT_EQ(log_history(), "");
}

TEST_F(DevInfoTest, CurrentWriterSendsTheThreeRecordsThenAsksForBothChecks) {
    start();
    ASSERT_TRUE(update_dev_info(handle, nullptr, {}, {})) << log_history();
    std::vector<std::pair<std::uint8_t, std::uint32_t>> order;  // report, offset or request bits
    for (const auto& e : trace().of_kind(TraceKind::set_feature))
        if (e.report_id() != kReportDevCtrl)  // the model configuration read's announcement
            order.emplace_back(e.report_id(),
                               e.report_id() == kReportDevInfo ? get_u16le(e.bytes, 4) : e.bytes[1]);
    // After the header and the version record, the 4096 bytes of configuration go out in steps of
    // 1016 (0x3F8) from 0x8000. The request for the checks must come last, as the module can only
    // check records it has received, and 0x30 asks for both in one report.
    const std::vector<std::pair<std::uint8_t, std::uint32_t>> expected = {
        {11, 0x0000}, {11, 0x4000}, {11, 0x8000}, {11, 0x83F8},
        {11, 0x87F0}, {11, 0x8BE8}, {11, 0x8FE0}, {3, 0x30}};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(get_u16le(trace().sets(kReportDevInfo)[0].bytes, 6), kFwHdrSize);
    EXPECT_EQ(get_u16le(trace().sets(kReportDevInfo)[1].bytes, 6), 364);
}

TEST_F(DevInfoTest, OlderWriterSetsLengthsByTheRecordVersions) {
    struct Case {
        std::uint16_t ver_version;
        std::uint16_t cfg_version;
        std::uint16_t cfg_length_word;
        std::uint32_t ver_len;
        std::uint32_t cfg_len;
        const char* log;
    };
    // The record versions choose the lengths: version record 0x100 gives 184 bytes and 0x101 gives
    // 364, while configuration 0x102 gives 4096 even though its length word says 3582. A version
    // the writer does not know is logged but does not fail the write, as the last two rows show.
    const Case cases[] = {
        {0x100, 0x101, 305, 184, 305, ""},
        {0x101, 0x102, 3582, 364, 4096, ""},
        {0x101, 0x103, 4096, 364, 4096, ""},
        {0x107, 0x101, 305, 364, 305, "Fail model config version."},
        {0x101, 0x100, 220, 364, 220, "Fail model config version. @ _update_dev_info_r61()\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.ver_version << "/" << c.cfg_version);
        start();
        auto ver = info_pattern(364, 0x20);
        put_u16le(ver, 0, c.ver_version == 0x100 ? 184 : 364);
        put_u16le(ver, 2, c.ver_version);
        const auto cfg = model_cfg(c.cfg_length_word, c.cfg_version);

        ASSERT_TRUE(update_dev_info_older_fw(handle, nullptr, ver, cfg)) << log_history();
        EXPECT_EQ(log_history(), c.log);
        const kiv_fw_hdr h = module_header();
        EXPECT_EQ(h.region(FwRegion::version_string).length, c.ver_len);
        // The CRC is computed over the area, not over the caller's buffer, because the two can
        // differ: with a length of 364, bytes 184 to 363 are 0xFF filler and still count towards
        // the CRC.
        EXPECT_EQ(h.region(FwRegion::version_string).crc, calc_crc32(area().data() + 0x4000, c.ver_len));
        EXPECT_EQ(h.region(FwRegion::model_config).length, c.cfg_len);
        EXPECT_EQ(h.region(FwRegion::model_config).crc, calc_crc32(area().data() + 0x8000, c.cfg_len));
        // 184 and 305 bytes come from the caller; the rest of what is written is 0xFF.
        EXPECT_TRUE(std::equal(ver.begin(), ver.begin() + 184, area().begin() + 0x4000));
        EXPECT_TRUE(std::all_of(area().begin() + 0x4000 + 184, area().begin() + 0x4000 + 364,
                                [](std::uint8_t b) { return b == 0xFF; }));
        EXPECT_TRUE(std::equal(cfg.begin(), cfg.begin() + 305, area().begin() + 0x8000));
        EXPECT_TRUE(std::all_of(area().begin() + 0x8000 + 305, area().begin() + 0x8000 + 4096,
                                [](std::uint8_t b) { return b == 0xFF; }));
        // Older firmware gets the header through report 3 before the area is written.
        const auto first_set = trace().of_kind(TraceKind::set_feature).at(0);
        EXPECT_EQ(first_set.report_id(), kReportFwHdr);
        EXPECT_EQ(first_set.bytes[1], 0);
        // Header, version record and five chunks of configuration: the full 4096 bytes are sent
        // even when the header declares only 305 or 220 of them.
        EXPECT_EQ(trace().sets(kReportDevInfo).size(), 1u + 1u + 5u);
    }
}

TEST_F(DevInfoTest, NewerWriterSendsTheModelConfigurationWithItsOwnLength) {
    start();
    const auto cfg = model_cfg(3582, 0x102);
    ASSERT_TRUE(update_dev_info_newer_fw(handle, nullptr, {}, cfg)) << log_history();
    std::vector<std::uint16_t> cfg_chunks;
    for (const auto& e : trace().sets(kReportDevInfo))
        if (get_u16le(e.bytes, 4) >= 0x8000) cfg_chunks.push_back(get_u16le(e.bytes, 6));
    // Here the length word decides, not the record version: 3 x 1016 = 3048 leaves 534 of the 3582
    // bytes. The older writer would declare 4096 for the same record.
    EXPECT_EQ(cfg_chunks, (std::vector<std::uint16_t>{1016, 1016, 1016, 534}));
    const FwRegionDesc d = module_header().region(FwRegion::model_config);
    EXPECT_EQ(d.length, 3582u);
    EXPECT_EQ(d.crc, calc_crc32(cfg.data(), 3582));
    EXPECT_TRUE(std::equal(cfg.begin(), cfg.begin() + 3582, area().begin() + 0x8000));
}

// Such a length is too short to cover even the length word itself. With 0 no configuration chunk
// is sent and the CRC is that of no data; with 1 a single byte reaches the module.
TEST_F(DevInfoTest, NewerWriterTakesALengthWordOfZeroOrOneAsGiven) {
    for (std::uint16_t length : {0, 1}) {
        SCOPED_TRACE(length);
        start();
        const auto cfg = model_cfg(length, 0x103);
        ASSERT_TRUE(update_dev_info_newer_fw(handle, nullptr, {}, cfg)) << log_history();
        const FwRegionDesc d = module_header().region(FwRegion::model_config);
        EXPECT_EQ(d.length, length);
        EXPECT_EQ(d.crc, calc_crc32(cfg.data(), length));
        std::vector<std::uint16_t> cfg_chunks;
        for (const auto& e : trace().sets(kReportDevInfo))
            if (get_u16le(e.bytes, 4) >= 0x8000) cfg_chunks.push_back(get_u16le(e.bytes, 6));
        EXPECT_EQ(cfg_chunks, length ? std::vector<std::uint16_t>{1} : std::vector<std::uint16_t>{});
        if (length) {
            EXPECT_EQ(area()[0x8000], cfg[0]);
        }
    }
}

TEST_F(DevInfoTest, NewerWriterReadsAsManyModelConfigurationBytesAsTheHeaderSays) {
    start();
    // Both lengths are read before the call, since the writer replaces the header and the record.
    const std::uint32_t header_len = module_header().region(FwRegion::model_config).length;
    const std::uint16_t record_len = get_u16le(area(), 0x8000);
    ASSERT_TRUE(update_dev_info_newer_fw(handle, nullptr, {}, {})) << log_history();
    // The division rounds up to whole reports of 1020 bytes: a header length of 4096 gives 5115 /
    // 1020, that is 5 fetches.
    EXPECT_EQ(trace().gets(9).size(), (header_len + 1019) / 1020);
    // What goes back out is as long as the record says it is.
    EXPECT_EQ(module_header().region(FwRegion::model_config).length, record_len);
}

// A header that gives the record fewer bytes than the record's own length
// word: the record goes back whole, not with erased bytes behind the header's length.
TEST_F(DevInfoTest, NewerWriterReadsTheWholeRecordWhenTheHeaderGivesLess) {
    start();
    const std::uint16_t record_len = get_u16le(area(), 0x8000);
    // The header is about to be cut to 1020 bytes, so the test proves something only if the record
    // is longer than that.
    ASSERT_GT(record_len, 1020u);
    const std::vector<std::uint8_t> before(area().begin() + 0x8000, area().begin() + 0x8000 + record_len);
    kiv_fw_hdr header = module_header();
    FwRegionDesc d = header.region(FwRegion::model_config);
    d.length = 1020;
    header.set_region(FwRegion::model_config, d);
    // The shortened header goes straight into the module's memory, which leaves the trace empty
    // and the record itself unchanged.
    std::copy(header.bytes.begin(), header.bytes.end(), module().state().device_info.begin());

    ASSERT_TRUE(update_dev_info_newer_fw(handle, nullptr, {}, {})) << log_history();
    EXPECT_EQ(module_header().region(FwRegion::model_config).length, record_len);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), area().begin() + 0x8000));
}

TEST_F(DevInfoTest, NewerWriterRefusesAnOverlongRecordBeforeAnyTraffic) {
    start();
    // The buffer is as long as the length word says, so the refusal comes from the size itself:
    // from 0x8000, a record of 32769 bytes would end at 0x10001, one past the range of the 16-bit
    // offset field.
    const auto cfg = model_cfg(32769, 0x103, 32769);
    EXPECT_FALSE(update_dev_info_newer_fw(handle, nullptr, {}, cfg));
    EXPECT_TRUE(trace().entries.empty());
    EXPECT_EQ(log_history(), "");
    // A length word beyond the caller's buffer is refused the same way.
    EXPECT_FALSE(update_dev_info_newer_fw(handle, nullptr, {}, model_cfg(4097, 0x103)));
    EXPECT_TRUE(trace().entries.empty());
}

TEST_F(DevInfoTest, RefusedAreaWriteIsReportedByEachWriterInItsOwnWay) {
    struct Case {
        bool (*writer)(kiv_handle, kiv_fw_hdr*, std::span<const std::uint8_t>, std::span<const std::uint8_t>);
        const char* log_end;
    };
    // The newer writer leaves its own name out of the log, while the other two add theirs after
    // set_dev_info's.
    const Case cases[] = {
        {update_dev_info, " @ set_dev_info()\r\n @ _update_dev_info()\r\n"},
        {update_dev_info_newer_fw, "Broken pipe\r\n @ set_dev_info()\r\n"},
        {update_dev_info_older_fw, " @ set_dev_info()\r\n @ _update_dev_info_r61()\r\n"},
    };
    for (const Case& c : cases) {
        start(R"("faults": {"reject": [{"report": 11, "direction": "set"}]})");
        EXPECT_FALSE(c.writer(handle, nullptr, {}, model_cfg(4096, 0x103)));
        EXPECT_TRUE(log_history().ends_with(c.log_end)) << log_history();
    }
}

TEST_F(DevInfoTest, FailedCrcCheckIsReportedByEachWriterInItsOwnWay) {
    using Writer =
        bool (*)(kiv_handle, kiv_fw_hdr*, std::span<const std::uint8_t>, std::span<const std::uint8_t>);
    struct Case {
        Writer writer;
        const char* failing;
        const char* log;
    };
    // The first writer names each failed check and then itself, the newer one names just the
    // check, and the older one gives just its own name. The log is compared whole, so an extra
    // message from any of them fails the test.
    const Case cases[] = {
        {update_dev_info, R"("model_config")",
         "Check CRC error for MODEL CONFIG.\n @ _update_dev_info()\r\n"},
        {update_dev_info, R"("version_string", "model_config")",
         "Check CRC error for VERSION STRING.\nCheck CRC error for MODEL CONFIG.\n @ _update_dev_info()\r\n"},
        {update_dev_info_newer_fw, R"("version_string")", "Check CRC error for VERSION STRING.\n"},
        {update_dev_info_older_fw, R"("model_config")", " @ _update_dev_info_r61()\r\n"},
    };
    auto ver = info_pattern(364, 0x20);
    put_u16le(ver, 0, 364);
    // Version 0x101 with 364 bytes is a pair the older writer accepts silently; an unknown version
    // would add a message to the log compared below.
    put_u16le(ver, 2, 0x101);
    const auto cfg = model_cfg(4096, 0x103);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        start(std::string(R"("faults": {"fail_checks": [)") + c.failing + "]}");
        kiv_fw_hdr hdr = module_header();
        // The caller's header has to differ from the module's; otherwise overwriting it after a
        // failed check could go unnoticed.
        hdr.set_mode_bit(1);
        const kiv_fw_hdr given = hdr;
        EXPECT_FALSE(c.writer(handle, &hdr, ver, cfg));
        EXPECT_EQ(log_history(), c.log);
        EXPECT_EQ(hdr, given);  // the caller's header is replaced only on success
    }
}

TEST_F(DevInfoTest, ModuleThatStaysBusyMakesEveryWriterFailBeforeItSendsAnything) {
    const std::vector<std::uint8_t> cfg = model_cfg(4096, 0x103);
    const std::vector<std::uint8_t> ver(364, 0);
    const std::vector<std::uint8_t> code(100, 0x5A);
    // The functions take different arguments, so each is wrapped to need only the handle. The
    // wrappers hold references to the buffers above, which must therefore outlive this list.
    const std::vector<std::pair<const char*, std::function<bool(kiv_handle)>>> writers = {
        {"set_dev_info", [&](kiv_handle h) { return set_dev_info(h, 0, cfg.data(), 68); }},
        {"_update_dev_info", [&](kiv_handle h) { return update_dev_info(h, nullptr, ver, cfg); }},
        {"_update_dev_info_r156",
         [&](kiv_handle h) { return update_dev_info_newer_fw(h, nullptr, ver, cfg); }},
        {"_update_dev_info_r61",
         [&](kiv_handle h) { return update_dev_info_older_fw(h, nullptr, ver, cfg); }},
        {"set_fw_code", [&](kiv_handle h) { return set_fw_code(h, 0, code.data(), 100); }},
        {"kiv_set_normal_code",
         [&](kiv_handle h) { return kiv_set_normal_code(h, ver, cfg, code.data(), 100); }},
        {"kiv_set_normal_code_r61",
         [&](kiv_handle h) { return kiv_set_normal_code_older_fw(h, ver, cfg, code.data(), 100); }},
        {"kiv_set_dev_mode", [&](kiv_handle h) { return kiv_set_dev_mode(h, 1, cfg); }},
        {"kiv_set_dev_mode_r61", [&](kiv_handle h) { return kiv_set_dev_mode_older_fw(h, 1, cfg, ver); }},
    };
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        start(R"("mode": "update", "faults": {"always_busy": true})");
        EXPECT_FALSE(write(handle));
        // Waiting for a free module has to come before a writer's first report, so that a busy
        // module is left exactly as it was. A new writer belongs in the list above to be held to
        // the same rule.
        EXPECT_EQ(sets(), 0u);
        EXPECT_TRUE(logged("Wait the device timeout.")) << log_history();
    }
}

}  // namespace
}  // namespace kiv
