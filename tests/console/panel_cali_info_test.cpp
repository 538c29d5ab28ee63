// "Get Cali" and "Set Cali" end to end on the simulated module: the outcome
// lines, the file and the message window, what the module holds after a round
// trip or an edit, and every failure the module or the file can cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cali_panel_fixture.hpp"
#include "cali_test_support.hpp"
#include "codec/bytes.hpp"
#include "config/cali_regs.hpp"
#include "config/record_fields.hpp"
#include "console/cali_info_command.hpp"
#include "sim/layout.hpp"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Kept at namespace scope because the failure cases hold its c_str(): the pointer is good only as
// long as this string lives unchanged.
const std::string kTextFormFile = test::zero_text_form_file();

// Adds to the calibration fixture the two things these tests share: the message window's text as
// lines, and a Get followed by a Set that must both succeed.
class CaliPanelTest : public test::CaliCommandTest {
protected:
    std::vector<std::string> message_lines() {
        auto lines = ui->recorder(console::Window::message).lines();
        // Text that ends in a line break leaves an empty last entry. It is dropped so that the
        // count is that of the written lines, and only one is dropped, so a real blank line at the
        // end would still show.
        if (!lines.empty() && lines.back().empty()) lines.pop_back();
        return lines;
    }
    // A Get and then a Set through the buttons, the first commands on a fresh
    // window; both must succeed.
    void get_then_set() {
        // An ASSERT here ends this helper and not the calling test, which carries on with the
        // failure recorded.
        ASSERT_TRUE(form->click("btn_get_cali_info"));
        // The whole list is compared, which is why the window must be fresh: an outcome of an
        // earlier command would make it fail. After the Set only the last entry is looked at.
        ASSERT_EQ(outcomes(), std::vector<std::string>{"Get calibrated data done.\r\n"}) << main_text();
        ASSERT_TRUE(form->click("btn_set_cali_info"));
        ASSERT_EQ(outcomes().back(), "Set Calibration Done.\r\n") << main_text();
    }
};

TEST_F(CaliPanelTest, ButtonsRunTheCalibrationCommands) {
    for (const char* button : {"btn_get_cali_info", "btn_set_cali_info"}) {
        // Having a handler and being a command are separate questions: the memo's Clear button can
        // be clicked but is no command.
        EXPECT_TRUE(console::Form1::has_handler(button)) << button;
        EXPECT_TRUE(console::Form1::is_command_button(button)) << button;
    }
}

TEST_F(CaliPanelTest, NoModuleTouchesNeitherFileNorWindow) {
    start_scenario(R"({"devices": []})");
    // Known contents, so that a Get which emptied or replaced the file before finding the module
    // would be noticed.
    write_file("previous\r\n");
    ASSERT_TRUE(form->click("btn_get_cali_info"));
    // The first click has finished its command when it returns, so the second is accepted straight
    // away and both outcomes are there to compare.
    ASSERT_TRUE(form->click("btn_set_cali_info"));
    EXPECT_EQ(outcomes(), (std::vector<std::string>{"Fail to get calibrated data.\r\n",
                                                    "Fail to set calibrated data.\r\n"}));
    EXPECT_EQ(file_text(), "previous\r\n");
    EXPECT_EQ(ui->message_shown, 0);
    EXPECT_EQ(log_history(), "");
}

TEST_F(CaliPanelTest, GetWritesTheFormOfTheRecordVersionAndShowsIt) {
    struct Case {
        const char* keys;
        std::size_t lines;
        const char* first_line;
    };
    // Record versions 10 and 9 give the INI form with 62 lines, versions 6 and 5 the plain text
    // form with 179. The third case sets no record version but a firmware version, which leads to
    // the older reader. The version 5 case must stay last, because the checks after the loop read
    // the window it leaves.
    const Case cases[] = {
        {R"("calibration_version": 10)", 62, "[calibration]"},
        {R"("calibration_version": 9)", 62, "[calibration]"},
        {R"("versions": {"normal": "2.2.1103.0"})", 179,
         "0, 640.000000, -7.500000"},  // version 6, older reader
        {R"("calibration_version": 5)", 179, "0, 640.000000, -7.500000"},
    };
    for (const Case& c : cases) {
        start(c.keys);
        // Old contents are put in first, so a Get that appended to the file instead of replacing
        // it would fail the comparison below.
        write_file("previous\r\n");
        ASSERT_TRUE(form->click("btn_get_cali_info"));
        EXPECT_EQ(outcomes(), std::vector<std::string>{"Get calibrated data done.\r\n"}) << main_text();
        const std::vector<std::string> lines = message_lines();
        ASSERT_EQ(lines.size(), c.lines) << c.keys;
        EXPECT_EQ(lines.front(), c.first_line) << c.keys;
        std::string joined;
        // Puts back the line breaks that lines() took away. The result must equal the file byte
        // for byte, so window and file cannot drift apart.
        for (const auto& l : lines) joined += l + "\r\n";
        EXPECT_EQ(joined, file_text()) << c.keys;
        EXPECT_EQ(ui->message_shown, 1) << c.keys;
        EXPECT_EQ(open_handles(), 0u) << c.keys;
    }
    // Version 5 is shown with the identity matrix.
    const std::vector<std::string> lines = message_lines();
    // Entries 165 to 167 are the three rows of the matrix. The first and the last row are checked,
    // with their 1 in the first and the third column.
    EXPECT_EQ(lines[165], "1.000000, 0.000000, 0.000000");
    EXPECT_EQ(lines[167], "0.000000, 0.000000, 1.000000");
}

TEST_F(CaliPanelTest, GetThatFailsKeepsThePreviousFileUnshownAndThePreviousWindow) {
    struct Case {
        const char* keys;
        const char* logged;
    };
    // The cases fail at different stages: choosing the function for the module, converting the
    // record, and reading it. In the last one three chunks of 1020 bytes are in, so the reader
    // stands at 3060, while the module reports 4080, one chunk further on. The reader must refuse
    // this and not store the data at the wrong place.
    const Case cases[] = {
        {R"("version_record_version": "0x0200")", "Fail to find the appropriate function.\r\n"},
        {R"("calibration_version": 8)", "Fail to convert the calibration information.\r\n"},
        {R"("faults": {"calibration_skip_offset_at_chunk": 3})",
         "report offset: 4080, offset: 3060 @ get_cali_info_r156()\r\nFail to get the calibration "
         "information.\r\n"},
    };
    for (const Case& c : cases) {
        start(c.keys);
        // Gives the window something to keep, since an empty window would look the same whether it
        // was left alone or cleared.
        ui->recorder(console::Window::message).append_line("shown before");
        write_file("previous\r\n");
        ASSERT_TRUE(form->click("btn_get_cali_info"));
        // A Get that fails with a module present writes two lines, unlike the single line written
        // when no module is found.
        EXPECT_EQ(outcomes(), (std::vector<std::string>{"Fail to get version string.\r\n",
                                                        "Fail to get calibrated file.\r\n"}))
            << c.keys;
        EXPECT_TRUE(memo_has(c.logged)) << c.keys << "\n" << main_text();
        EXPECT_EQ(file_text(), "previous\r\n") << c.keys;
        EXPECT_EQ(message_lines(), std::vector<std::string>{"shown before"}) << c.keys;
        // The message window is brought up even after the failure, but with its earlier contents.
        // The previous file is not loaded into it, as that could pass for the module's data.
        EXPECT_EQ(ui->message_shown, 1) << c.keys;
        EXPECT_EQ(open_handles(), 0u) << c.keys;
    }
}

TEST_F(CaliPanelTest, GetAndSetWithoutEditingKeepTheModulesRecord) {
    struct Case {
        const char* keys;
        std::size_t length;
    };
    // The samples hold register entries no INI setting expresses, bits outside
    // masks and float values of every kind: all of it stays.
    const Case cases[] = {
        {R"("versions": {"normal": "2.2.1103.0"})", 1876},  // version 6, the older transfer
        {R"("calibration_version": 6)", 1876},
        {R"("calibration_version": 9)", 1555},
        {R"("calibration_version": 10)", 8192},
    };
    for (const Case& c : cases) {
        start(c.keys);
        // Read from the simulator and not through the console, so a fault shared by Get and Set
        // cannot hide a difference.
        const Bytes before = module_record(c.length);
        get_then_set();
        const std::string file = file_text();
        EXPECT_EQ(outcomes().size(), 2u);
        // The length divided by the chunk size of 1020, rounded up: 1876 and 1555 bytes take 2
        // writes, 8192 bytes take 9. The full record is sent although nothing was edited.
        EXPECT_EQ(record_writes(), (c.length + 1019) / 1020) << c.keys;
        EXPECT_EQ(module_record(c.length), before) << c.keys;
        // A second Get must give the same text again, so repeated round trips do not slowly change
        // the file.
        ASSERT_TRUE(form->click("btn_get_cali_info"));
        EXPECT_EQ(file_text(), file) << c.keys;
        EXPECT_TRUE(memo_has("The calibration checksum verified.")) << c.keys;
        EXPECT_EQ(open_handles(), 0u) << c.keys;
    }
}

TEST_F(CaliPanelTest, AnEditedValueReachesExactlyItsField) {
    // One edit of the file: the text from is replaced by to, and bytes is what must then stand at
    // offset in the module's record, low byte first.
    struct Case {
        const char* keys;
        std::size_t length;
        std::string from, to;
        std::size_t offset;
        Bytes bytes;
        const char* logged;  // a warning the edit gives, if any
    };
    // The offsets are written as sums where the field lies in a list. For the gain, 455 is the
    // list's start, 4 * 14 skips fourteen entries of four bytes, and + 2 reaches the value byte,
    // which gives 513. The floats are IEEE 754 singles: 3.25 is 0x40500000, stored as 00 00 50 40,
    // and -0.5 is 0xBF000000, stored as 00 00 00 BF. The line break in front of the matrix row
    // ties the match to the start of a line.
    const Case cases[] = {
        // Camera 0's L-boundary in the text form, below the warning's limit.
        {R"("calibration_version": 6)",
         1876,
         "200 17 40 35 600 610",
         "200 17 2 35 600 610",
         504,
         {2, 0},
         "Please confirm \"Left cam L-boundary\" value.\r\n"},
        {R"("calibration_version": 6)",
         1876,
         "\r\n1.500000, -0.250000, 3.000000",
         "\r\n1.500000, -0.250000, 3.25",
         1848,
         {0x00, 0x00, 0x50, 0x40},
         nullptr},
        // Camera 1's global gain: entry 9 + 5 of the sample's list, its value byte.
        {R"("calibration_version": 10)",
         8192,
         "cam1_global_gain=enable,17",
         "cam1_global_gain=enable,5",
         455 + 4 * 14 + 2,
         {5},
         nullptr},
        {R"("calibration_version": 10)",
         8192,
         "post_cali0_22=+1.0049999952e+00",
         "post_cali0_22=-0.5",
         383 + 12 + 4,
         {0x00, 0x00, 0x00, 0xBF},
         nullptr},
        {R"("calibration_version": 9)",
         1555,
         "cam2_exposure_us=65535",
         "cam2_exposure_us=7",
         381,
         {7, 0},
         nullptr},
    };
    for (const Case& c : cases) {
        start(c.keys);
        get_then_set();  // the baseline: what a round trip leaves
        const Bytes baseline = module_record(c.length);
        // Works on the file that the Get inside get_then_set() wrote, so the text to replace must
        // be spelled just as Get formats it, down to the digits of a float.
        edit_file(c.from, c.to);
        ASSERT_TRUE(form->click("btn_set_cali_info"));
        EXPECT_EQ(outcomes().back(), "Set Calibration Done.\r\n") << c.to << "\n" << main_text();
        // The expected record is the baseline with the field's bytes laid over it. Comparing the
        // whole record also catches an edit that changes a neighbouring byte.
        Bytes expected = baseline;
        std::copy(c.bytes.begin(), c.bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(c.offset));
        EXPECT_EQ(module_record(c.length), expected) << c.to;
        if (c.logged) {
            EXPECT_TRUE(memo_has(c.logged)) << main_text();
        }
    }
}

TEST_F(CaliPanelTest, SetFailuresAreReportedAndNeverLookLikeSuccess) {
    struct Case {
        const char* keys;
        const char* file;     // nullptr: the one Get writes
        const char* logged;   // in the memo before the outcome
        bool module_written;  // reports of the write were sent
    };
    // The first three cases are refused before a report of the write is sent, the last two after.
    // A version 10 record takes nine chunks, so losing the module at the second leaves it partly
    // written. The count of 22 includes the reports of the Get and of the Set's own reads, so it
    // has to follow when either sends more or fewer.
    const Case cases[] = {
        {R"("calibration_version": 5)", kTextFormFile.c_str(),
         "The module's calibration record is version 5, which can be read but not written.\r\n", false},
        {R"("calibration_version": 8)", kTextFormFile.c_str(),
         "Fail to convert the calibration information.\r\n", false},
        {R"("version_record_version": "0x0200")", kTextFormFile.c_str(),
         "Fail to find the appropriate function.\r\n", false},
        {R"("faults": {"fail_checks": ["calibration"]})", nullptr,
         "The calibration checksum error. @ set_cali_info_r156()\r\nFail to set the calibration "
         "information.\r\n",
         true},
        // Off the bus for good at the write's second chunk: after the Get's and the Set's reads.
        {R"("faults": {"drop_off_bus_at": {"report": 4, "count": 22, "for_good": true}})", nullptr,
         "Fail to set the calibration information.\r\n", true},
    };
    for (const Case& c : cases) {
        start(c.keys);
        if (c.file) {
            write_file(c.file);
        } else {
            // These cases need a file that fits the module, so that the Set gets past reading it
            // and fails while writing or checking.
            ASSERT_TRUE(form->click("btn_get_cali_info"));
            ASSERT_EQ(outcomes(), std::vector<std::string>{"Get calibrated data done.\r\n"}) << main_text();
            // Removes the Get's text and its outcome, which are kept separately. The checks below
            // then see what the Set alone wrote.
            ui->recorder(console::Window::main).clear();
            ui->recorder(console::Window::main).appended.clear();
        }
        // Cleared after the Get so that the trace covers the Set alone.
        sim->clear_trace();
        const std::uint64_t t0 = clock.now_ms();
        ASSERT_TRUE(form->click("btn_set_cali_info"));
        EXPECT_EQ(outcomes(), std::vector<std::string>{"Fail to set calibrated data.\r\n"}) << c.keys;
        EXPECT_TRUE(memo_has(c.logged)) << c.keys << "\n" << main_text();
        // Checked in both directions: a refused Set must send nothing, and a Set that failed late
        // must really have begun to write.
        EXPECT_EQ(record_writes() > 0, c.module_written) << c.keys;
        // Once writing began, the log names the backup that restores the record.
        EXPECT_EQ(memo_has("The module's calibration record may be incomplete; " + test::kCaliBackupsShown +
                           "1209-3008_cali_v10_"),
                  c.module_written)
            << c.keys << "\n"
            << main_text();
        EXPECT_EQ(log_history(), "") << c.keys;
        // Ten minutes, 600000 ms, of the virtual clock: the waiting for a module that never
        // returns must come to an end.
        EXPECT_LT(clock.now_ms() - t0, 10u * 60u * 1000u) << c.keys;
        EXPECT_EQ(open_handles(), 0u) << c.keys;
    }
}

TEST_F(CaliPanelTest, SetWithoutAFileShowsTheFileErrorBoxAndLeavesTheModuleAlone) {
    for (const char* keys :
         {R"("calibration_version": 6)", R"("calibration_version": 10)", R"("calibration_version": 9)"}) {
        start(keys);
        // Reads 8192 bytes for the shorter records too (1876 bytes for version 6, 1555 for version
        // 9), so a change behind the record's end would also be seen.
        const Bytes before = module_record(8192);
        ASSERT_TRUE(form->click("btn_set_cali_info"));
        EXPECT_EQ(outcomes(), std::vector<std::string>{"Fail to set calibrated data.\r\n"}) << keys;
        expect_file_error_box();
        // The file is read before the module is written, so without a file the command ends with
        // no report of the write sent.
        EXPECT_EQ(record_writes(), 0u) << keys;
        EXPECT_EQ(module_record(8192), before) << keys;
    }
}

TEST_F(CaliPanelTest, SavedRecordIsRestoredAsItWasRead) {
    start(R"("calibration_version": 10)");
    const Bytes before = module_record(8192);
    std::optional<kiv_cali_info> read;
    // Besides writing the file, the command hands back the record as it was read. The restore
    // below uses that copy and not the file, whose text is edited in between.
    ASSERT_TRUE(console::get_cali_info_command(*ui, console::cali_info_file(), &read));
    ASSERT_TRUE(read);
    const kiv_cali_info saved = *read;
    // The range is that of before, so the saved record must hold at least these 8192 bytes.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), saved.begin()));
    // An edit of the module's record in between is undone by the restore.
    edit_file("nf_profile=786", "nf_profile=1");
    ASSERT_TRUE(console::set_cali_info_command(*ui, console::cali_info_file()));
    // Makes sure that the edit reached the module. Otherwise the comparison after the restore
    // would hold even if the restore did nothing.
    ASSERT_NE(module_record(8192), before);
    ASSERT_TRUE(console::restore_cali_info_command(*ui, saved));
    EXPECT_EQ(outcomes().back(), "Set Calibration Done.\r\n");
    EXPECT_EQ(module_record(8192), before);

    struct Bad {
        std::size_t size;
        std::uint16_t length;
        std::uint8_t version;
        const char* logged;
    };
    // The saved record of version 10 with one thing changed in each case: the version byte, the
    // length word, or the number of bytes. A version or length that differs from the module's
    // record is refused as not fitting, a size that disagrees with the length word as not whole.
    const Bad bad[] = {
        {8192, 8192, 9, "does not fit the module's record (length 8192, version 10)"},
        {8192, 1876, 10, "(length 1876, version 10) does not fit"},
        {1000, 8192, 10, "(1000 bytes, length word 8192) is not a whole record"},
        {2, 8192, 10, "is not a whole record"},
    };
    for (const Bad& b : bad) {
        Bytes record(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(b.size));
        codec::put_u16le(record, 0, b.length);
        codec::put_u8(record, 2, b.version);
        // Cleared for each record, so that the count of writes below belongs to this attempt and
        // not to the Set and the restore above.
        sim->clear_trace();
        EXPECT_FALSE(console::restore_cali_info_command(*ui, record));
        EXPECT_EQ(outcomes().back(), "Fail to set calibrated data.\r\n");
        EXPECT_TRUE(memo_has(b.logged)) << b.logged << "\n" << main_text();
        EXPECT_EQ(record_writes(), 0u);
    }
}

// The feature reports and the virtual time of a Get and a Set of a version 10
// record through the buttons, the selection included, with the log pacing
// itself on the main memo as in the console.
TEST_F(CaliPanelTest, GetAndSetOfAVersion10RecordCost) {
    start(R"("calibration_version": 10)");
    // Clicks the button, prints how its reports divide among the identifiers, and returns the
    // number of feature reports with the virtual milliseconds taken. The trace is cleared first,
    // so the counts of one button do not run into the next.
    auto run = [&](const char* button) {
        sim->clear_trace();
        const std::uint64_t t0 = clock.now_ms();
        EXPECT_TRUE(form->click(button));
        // Sets and gets per report identifier, in the order each identifier first appears.
        std::string by_report;
        std::vector<int> seen;
        for (const auto& e : sim->trace().entries) {
            if (e.kind != sim::TraceKind::set_feature && e.kind != sim::TraceKind::get_feature) continue;
            // An identifier is handled once, at its first entry: sets() and gets() already count
            // over the whole trace, so a second visit would print the same totals again.
            if (std::find(seen.begin(), seen.end(), e.report_id()) != seen.end()) continue;
            seen.push_back(e.report_id());
            by_report += " report " + std::to_string(e.report_id()) + ": " +
                         std::to_string(sim->trace().sets(e.report_id()).size()) + " set, " +
                         std::to_string(sim->trace().gets(e.report_id()).size()) + " get;";
        }
        std::printf("%s:%s\n", button, by_report.c_str());
        return std::pair{sim->trace().of_kind(sim::TraceKind::set_feature).size() +
                             sim->trace().of_kind(sim::TraceKind::get_feature).size(),
                         clock.now_ms() - t0};
    };
    // The Get must come first, because the Set reads the file that it writes.
    const auto get = run("btn_get_cali_info");
    const auto set = run("btn_set_cali_info");
    ASSERT_EQ(outcomes(),
              (std::vector<std::string>{"Get calibrated data done.\r\n", "Set Calibration Done.\r\n"}));
    // 2 + 1 + 9 = 12. The nine fetches are 8192 bytes in chunks of 1020, the last one only partly
    // filled.
    EXPECT_EQ(get.first, 12u);  // two version-string reads for the selection, the request and nine fetches
    std::printf("Get Cali of a version 10 record: %zu feature reports, %llu ms\n", get.first,
                static_cast<unsigned long long>(get.second));
    // The Set's report count and both times are printed without being compared with anything, so a
    // change in them shows in the output and does not fail the test.
    std::printf("Set Cali of a version 10 record: %zu feature reports, %llu ms\n", set.first,
                static_cast<unsigned long long>(set.second));
}

}  // namespace
}  // namespace kiv
