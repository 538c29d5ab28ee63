// What guards a calibration Set on the simulated module: files that do not fit
// are refused before anything is written, the module's record is saved before
// the first write and restores it byte for byte, and a stop request is honoured
// only where it leaves the module whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "cali_panel_fixture.hpp"
#include "cali_test_support.hpp"
#include "codec/bytes.hpp"
#include "console/cali_info_command.hpp"
#include "platform/stop_request.hpp"
#include "watched_backend.hpp"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes backup_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A report 4 that carries record bytes to the module (bit 8 set).
bool is_cali_record_write(bool set, const std::uint8_t* report) {
    return set && report[0] == 4 && (report[1] & 1) != 0;
}

class CaliSetTest : public test::CaliCommandTest {
protected:
    // Set Cali through the button with `watch` looking at every report.
    void set_watched(const test::WatchedBackend::Watch& watch) {
        test::WatchedBackend watched(sim->backend(), watch);
        const platform::ScopedHidBackend use(watched);
        ASSERT_TRUE(form->click("btn_set_cali_info"));
    }
};

constexpr const char* kCaliV6Keys = R"("calibration_version": 6)";
constexpr const char* kCaliV10Keys = R"("calibration_version": 10)";

TEST_F(CaliSetTest, AFileThatDoesNotFitIsRefusedAndTheModuleKeepsItsRecord) {
    const std::string neither = " is not a calibration file: it has no [calibration] section";
    struct Case {
        const char* keys;
        std::string file;
        std::string logged;  // the reason, in the log
        bool module_read;    // refused after the module's record was read (the other form)
    };
    const Case cases[] = {
        {kCaliV6Keys, "garbage\n", neither, false},
        {kCaliV10Keys, "garbage\n", neither, false},
        {kCaliV6Keys, "", " is empty: it holds no calibration", false},
        {kCaliV10Keys, "", " is empty: it holds no calibration", false},
        {kCaliV6Keys, std::string("\0\x01\x02\xFF", 4), " holds binary data", false},
        {kCaliV10Keys, std::string("[calibration]\r\nnf_cam=1\0\r\n", 24), " holds binary data", false},
        {kCaliV6Keys, "[calibration]\r\nnf_profile=5\r\n",
         " is in the INI form, but the module's calibration record (version 6) is read in the text form",
         true},
        {kCaliV10Keys, test::zero_text_form_file(),
         " is in the text form, but the module's calibration record (version 10) is read in the INI form",
         true},
        {R"("calibration_version": 9)", test::zero_text_form_file(),
         " is in the text form, but the module's calibration record (version 9) is read in the INI form",
         true},
    };
    for (const Case& c : cases) {
        start(c.keys);
        write_file(c.file);
        const Bytes before = module_record(8192);
        sim->clear_trace();
        ASSERT_TRUE(form->click("btn_set_cali_info"));
        SCOPED_TRACE(std::string(c.keys) + " " + c.logged);
        EXPECT_EQ(outcomes(), std::vector<std::string>{"Fail to set calibrated data.\r\n"});
        EXPECT_TRUE(memo_has(c.logged)) << main_text();
        expect_file_error_box(c.logged);
        EXPECT_EQ(record_writes(), 0u);
        EXPECT_EQ(exchanges() > 0, c.module_read);
        EXPECT_EQ(module_record(8192), before);
        EXPECT_TRUE(backups().empty());
        EXPECT_EQ(open_handles(), 0u);
    }
}

// A value the module's record cannot hold as written (text that would read as
// 0, a number wrapped to 16 bits, a word that would read as "disable") is
// refused before anything is written: the "File Error" box keeps its text on
// the first line and says why on the second, naming the file, line, key,
// value and what the key takes.
TEST_F(CaliSetTest, AValueTheRecordCannotHoldIsRefusedWithTheReasonInTheFileErrorBox) {
    struct Case {
        const char* keys;
        const char* from;
        const char* to;
        const char* reason;
    };
    const Case cases[] = {
        {kCaliV10Keys, "cam1_exposure_us=1500", "cam1_exposure_us=abc",
         "cali_info.txt, line 21: [calibration] cam1_exposure_us=abc is not taken: cam1_exposure_us takes a "
         "whole "
         "number from 0 to 65535, decimal or 0x hex."},
        {kCaliV10Keys, "cam1_exposure_us=1500", "cam1_exposure_us=99999999",
         "cam1_exposure_us=99999999 is not taken"},
        {kCaliV10Keys, "cam0_bound_l=enable,356", "cam0_bound_l=enabel,360",
         "cam0_bound_l=enabel,360 is not taken: cam0_bound_l takes enable,N or disable,N with N from 0 to "
         "1023."},
        {kCaliV6Keys, "200 17 40 35 600 610", "200 17 40 35 600 70000",
         "cali_info.txt, line 64: the value \"70000\" (cam1_r_boundary) is not taken: cam1_r_boundary takes "
         "a whole "
         "number from 0 to 65535."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        start(c.keys);
        get();
        ui->boxes.clear();
        edit_file(c.from, c.to);
        const Bytes before = module_record(8192);
        sim->clear_trace();
        ASSERT_TRUE(form->click("btn_set_cali_info"));
        EXPECT_EQ(outcomes().back(), "Fail to set calibrated data.\r\n");
        expect_file_error_box(c.reason);
        EXPECT_NE(main_text().find(c.reason), std::string::npos) << main_text();
        EXPECT_EQ(record_writes(), 0u);
        EXPECT_EQ(module_record(8192), before);
        EXPECT_TRUE(backups().empty());
    }
}

// The backup is on the disk before the first record byte goes out, holds the
// record as read (all 8192 bytes), and a restore of it gives the module back
// its record byte for byte.
TEST_F(CaliSetTest, TheRecordIsSavedBeforeTheWriteAndRestoresByteForByte) {
    struct Case {
        const char* keys;
        const char* from;
        const char* to;
        const char* name;  // the backup's name up to its time stamp
        std::size_t length;
    };
    const Case cases[] = {
        {kCaliV10Keys, "nf_profile=786", "nf_profile=1", "1209-3008_cali_v10_", 8192},
        {R"("calibration_version": 9)", "cam0_middle_b_l=120", "cam0_middle_b_l=7", "1209-3008_cali_v9_",
         1555},
        {R"("versions": {"normal": "2.2.1103.0"})", "\r\n40000 1234\r\n", "\r\n1 2\r\n", "1209-3008_cali_v6_",
         1876},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        fs::remove_all(dir_.path() / "backups");
        start(c.keys);
        const Bytes before = module_record(8192);
        get();
        edit_file(c.from, c.to);
        std::vector<Bytes> at_first_write;
        set_watched([&](bool set, const std::uint8_t* report) {
            if (!is_cali_record_write(set, report) || !at_first_write.empty()) return;
            for (const fs::path& b : backups()) at_first_write.push_back(backup_bytes(b));
        });
        EXPECT_EQ(outcomes().back(), "Set Calibration Done.\r\n") << main_text();
        ASSERT_EQ(at_first_write.size(), 1u);
        EXPECT_EQ(at_first_write[0], before);
        const std::vector<fs::path> saved = backups();
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0].filename().string().rfind(c.name, 0), 0u) << saved[0];
        EXPECT_TRUE(memo_has("The module's calibration record as read is saved in " +
                             test::kCaliBackupsShown + saved[0].filename().string() + ".\r\n"))
            << main_text();
        ASSERT_NE(module_record(c.length),
                  Bytes(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(c.length)));

        ASSERT_TRUE(console::restore_cali_info_command(*ui, backup_bytes(saved[0])));
        EXPECT_EQ(outcomes().back(), "Set Calibration Done.\r\n") << main_text();
        // The record itself; the module keeps no more than its length.
        EXPECT_EQ(module_record(c.length),
                  Bytes(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(c.length)));
        EXPECT_EQ(backups().size(), 2u);  // the restore kept what it wrote over, too
    }
}

TEST_F(CaliSetTest, WithoutItsBackupTheSetWritesNothing) {
    start(kCaliV10Keys);
    get();
    edit_file("nf_profile=786", "nf_profile=1");
    const Bytes before = module_record(8192);
    dir_.write("backups", "a file where the folder would go");
    sim->clear_trace();
    ASSERT_TRUE(form->click("btn_set_cali_info"));
    EXPECT_EQ(outcomes().back(), "Fail to set calibrated data.\r\n");
    EXPECT_TRUE(
        memo_has("The module's calibration record could not be saved before the write, so nothing was "
                 "written: cannot make the backup folder backups: "))
        << main_text();
    EXPECT_EQ(record_writes(), 0u);
    EXPECT_EQ(module_record(8192), before);

    // A file named for it in a folder that does not exist: the same.
    CaliSetOptions options;
    options.backup_file = dir_.path() / "missing" / "saved.bin";
    EXPECT_FALSE(console::set_cali_info_command(*ui, console::cali_info_file(), &options));
    EXPECT_TRUE(options.backup_written.empty());
    EXPECT_FALSE(options.writing_began);
    EXPECT_TRUE(memo_has("could not be saved before the write, so nothing was written: ")) << main_text();
    EXPECT_EQ(record_writes(), 0u);
    EXPECT_EQ(module_record(8192), before);
}

// A first stop request before the first write ends the Set with nothing
// written; one during the write lets it and the module's check finish; a
// second one aborts, and the log names the backup that puts the record back.
TEST_F(CaliSetTest, StopRequestsAreHonouredOnlyWhereTheModuleStaysWhole) {
    struct Case {
        const char* what;
        bool at_write;  // raised at the first record write, else at the first read of the record
        int requests;
        bool ok;
        std::string logged;
    };
    const Case cases[] = {
        {"a request while the record is read", false, 1, false,
         "Stopped on request before anything was written to the module.\r\n"},
        {"an abort while the record is read", false, 2, false, "Stopped: the work was aborted.\r\n"},
        {"a request once writing began", true, 1, true, "The calibration checksum verified.\n"},
        {"an abort once writing began", true, 2, false,
         "The module's calibration record may be incomplete; " + test::kCaliBackupsShown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_.path() / "backups");
        start(kCaliV10Keys);
        const Bytes before = module_record(8192);
        get();
        edit_file("nf_profile=786", "nf_profile=1");
        sim->clear_trace();
        bool raised = false;
        set_watched([&](bool set, const std::uint8_t* report) {
            const bool here = c.at_write ? is_cali_record_write(set, report) : (!set && report[0] == 4);
            if (!here || raised) return;
            raised = true;
            for (int i = 0; i < c.requests; ++i) platform::request_stop();
        });
        platform::clear_stop();
        ASSERT_TRUE(raised);
        EXPECT_EQ(outcomes().back(), c.ok ? "Set Calibration Done.\r\n" : "Fail to set calibrated data.\r\n");
        EXPECT_TRUE(memo_has(c.logged)) << main_text();
        if (!c.at_write) {
            EXPECT_EQ(record_writes(), 0u);
            EXPECT_EQ(module_record(8192), before);
            EXPECT_TRUE(backups().empty());
            continue;
        }
        ASSERT_EQ(backups().size(), 1u);
        if (c.ok) {
            EXPECT_EQ(codec::get_u16le(module_record(8192), 743), 1u);
            continue;
        }
        // The abort cut the write: the backup puts the record back.
        EXPECT_LT(record_writes(), 9u);
        ASSERT_TRUE(console::restore_cali_info_command(*ui, backup_bytes(backups()[0])));
        EXPECT_EQ(module_record(8192), before);
    }
}

}  // namespace
}  // namespace kiv
