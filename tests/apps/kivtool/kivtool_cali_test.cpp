// kivtool cali get|set, the built program on the simulated module with a
// state file: the console's Get Cali and Set Cali, the record saved as read
// and written back, and the files it refuses before the module is asked.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "cali_test_support.hpp"
#include "kivtool_program_run.hpp"
#include "posix_fifo.hpp"

namespace kiv {
namespace {

// Runs the built kivtool program in a scratch directory and checks exit status, stdout, stderr and
// the files it leaves there. Separate runs share the simulated module through the file given with
// --sim-state, so a later run sees what an earlier set wrote. The usual path is a get, which
// writes cali_info.txt, an edit of that file by the test, a set, which reads the same name by
// default, and a second get whose --raw copy shows the record's bytes. That order matters: a set
// or diff without a file name needs the cali_info.txt of an earlier get.
class KivtoolCaliTest : public ::testing::Test {
protected:
    // A GTEST_SKIP in SetUp also keeps the test body from running, so the bodies can rely on the
    // program being there.
    void SetUp() override {
        KIV_SKIP_WITHOUT_PROGRAM_RUNS();
        if (!test::program_built("kivtool")) GTEST_SKIP() << "kivtool not built";
    }
    // The arguments go over as one command line, so a name with special characters must already be
    // quoted. The last argument is the time limit for the run, in seconds.
    test::ProgramRun kivtool(const std::string& args) { return test::run_program(dir, "kivtool", args, 120); }
    // The names are relative to the scratch directory. Raw records pass through here as well as
    // text, so the comparisons rely on zero bytes and CRLF line ends arriving unchanged.
    std::string file(const std::string& name) { return test::read_text_file(dir.path() / name); }
    static bool has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }

    // Built with the fixture, before SetUp. The running test's name is part of the directory name,
    // which keeps the files of different tests apart.
    test::ScratchDir dir{std::string("kivtool-cali-") +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(KivtoolCaliTest, GetThenSetOfTheSameModuleSucceed) {
    auto get = kivtool("--sim-state state.json cali get");
    ASSERT_EQ(get.status, 0) << get.out << get.err;
    // Compared whole, so an extra line on stdout, such as a warning, fails the test. The path is
    // reported in full although no file was named.
    EXPECT_EQ(get.out, "Get calibrated data done.\nWrote the calibration (record version 10, INI form) to " +
                           (dir.path() / "cali_info.txt").string() + "\n");
    // rfind with position 0 can match only at the very start, so this is a starts-with check. The
    // file's lines end in CRLF, while the lines on stdout end in a bare newline.
    EXPECT_EQ(file("cali_info.txt").rfind("[calibration]\r\nlength=8192\r\nversion=10\r\n", 0), 0u);
    auto set = kivtool("--sim-state state.json cali set");
    EXPECT_EQ(set.status, 0) << set.out << set.err;
    // Only the start is compared because the backup's name goes on after "v10_". The fixed part is
    // made of the module's identifier, 1209:3008 with a dash for the colon, and the record
    // version.
    EXPECT_EQ(set.out.rfind("Set Calibration Done.\nSaved the module's calibration record as read to " +
                                (dir.path() / "backups" / "1209-3008_cali_v10_").string(),
                            0),
              0u)
        << set.out;
}

TEST_F(KivtoolCaliTest, OlderFirmwareGivesTheTextFormAndShowsIt) {
    // Only the firmware version is set; the record version 6 and the text form expected below
    // follow from it.
    dir.write("older.json", R"({"devices": [{"versions": {"normal": "2.2.1103.0"}}]})");
    auto get = kivtool("--sim=older.json cali get --show older.txt");
    ASSERT_EQ(get.status, 0) << get.out << get.err;
    // With --show the file's content stands between the outcome line and the "Wrote" line. This
    // checks its first row and the next check its last, "888 888".
    EXPECT_TRUE(has(get.out, "Get calibrated data done.\n0, 640.000000, -7.500000\n")) << get.out;
    EXPECT_TRUE(has(get.out, "\n888 888\nWrote the calibration (record version 6, text form) to "))
        << get.out;
    EXPECT_EQ(file("older.txt").rfind("0, 640.000000, -7.500000\r\n", 0), 0u);
}

TEST_F(KivtoolCaliTest, FailedChecksumTestFailsTheSet) {
    dir.write("scenario.json", R"({"devices": [{"faults": {"fail_checks": ["calibration"]}}]})");
    // This get gives the set its cali_info.txt. It succeeds despite the fault, which shows only
    // when the record is written.
    ASSERT_EQ(kivtool("--sim=scenario.json --sim-state state.json cali get").status, 0);
    auto set = kivtool("--sim=scenario.json --sim-state state.json -v cali set");
    EXPECT_EQ(set.status, 1);
    // The backup is made before the write, so its line appears even though the set failed.
    EXPECT_TRUE(
        has(set.out, "Fail to set calibrated data.\nSaved the module's calibration record as read to "))
        << set.out;
    EXPECT_TRUE(has(set.err, "The calibration checksum error. @ set_cali_info_r156()")) << set.err;
    // What the module may hold now, and the command that puts its record back.
    EXPECT_TRUE(has(set.err, "The module's calibration record may be incomplete. ")) << set.err;
    // The suggested command names the state file but not the scenario: the state alone is enough
    // to reach the same simulated module. The file name after the backups folder varies, so the
    // check stops there.
    EXPECT_TRUE(has(set.err, "restore it with:\n  kivtool --sim-state state.json cali set --raw " +
                                 (dir.path() / "backups").string()))
        << set.err;
}

TEST_F(KivtoolCaliTest, RawRecordIsRestoredWithoutEditing) {
    // One get writes two files: the record's bytes to backup.bin and the editable form to
    // cali_info.txt, which is changed below.
    ASSERT_EQ(kivtool("--sim-state state.json cali get --raw backup.bin").status, 0);
    const std::string backup = file("backup.bin");
    ASSERT_EQ(backup.size(), 8192u);
    // The explicit length 3 is needed because the literal begins with a zero byte and would
    // otherwise give an empty string. The length is stored low byte first: 0x00 0x20 is 0x2000, or
    // 8192, and 0x0a is version 10.
    EXPECT_EQ(backup.substr(0, 3), std::string("\x00\x20\x0a", 3));  // length 8192, version 10

    // Change the module, then put the backup back.
    std::string text = file("cali_info.txt");
    // 14 is the length of "nf_profile=786". If the text were not found, replace would throw at
    // position npos and fail the test, so the edit cannot be missed silently.
    text.replace(text.find("nf_profile=786"), 14, "nf_profile=5");
    dir.write("cali_info.txt", text);
    ASSERT_EQ(kivtool("--sim-state state.json cali set").status, 0);
    ASSERT_EQ(kivtool("--sim-state state.json cali get --raw changed.bin").status, 0);
    // Proves that the edit reached the module. Without it, the final comparison would also pass if
    // neither set had written anything.
    ASSERT_NE(file("changed.bin"), backup);
    auto restore = kivtool("--sim-state state.json cali set --raw backup.bin");
    ASSERT_EQ(restore.status, 0) << restore.out << restore.err;
    EXPECT_TRUE(has(restore.out, "Set Calibration Done.\nSaved the module's calibration record as read to "))
        << restore.out;
    ASSERT_EQ(kivtool("--sim-state state.json cali get --raw after.bin").status, 0);
    EXPECT_EQ(file("after.bin"), backup);
}

TEST_F(KivtoolCaliTest, RecordWithoutAFileFormIsStillSavedAndRestored) {
    dir.write("v8.json", R"({"devices": [{"calibration_version": 8}]})");
    auto get = kivtool("--sim=v8.json --sim-state state.json -v cali get --raw v8.bin");
    // The command fails because version 8 cannot be converted to a file form, yet the raw copy is
    // still written and can be used for a restore.
    EXPECT_EQ(get.status, 1);
    EXPECT_TRUE(has(get.out, "Fail to get version string.\nFail to get calibrated file.\n")) << get.out;
    EXPECT_TRUE(has(get.out, "Saved the record as read (version 8, length 8192) to ")) << get.out;
    EXPECT_TRUE(has(get.err, "Fail to convert the calibration information.")) << get.err;
    EXPECT_EQ(file("v8.bin").size(), 8192u);
    auto restore = kivtool("--sim=v8.json --sim-state state.json cali set --raw v8.bin");
    EXPECT_EQ(restore.status, 0) << restore.out << restore.err;
}

TEST_F(KivtoolCaliTest, RawRecordThatDoesNotFitIsRefused) {
    ASSERT_EQ(kivtool("--sim-state state.json cali get --raw backup.bin").status, 0);
    std::string other = file("backup.bin");
    // Byte 2 holds the version, so 10 becomes 9 while the length stays 8192. The refusal therefore
    // rests on the version alone.
    other[2] = 9;
    dir.write("other.bin", other);
    auto r = kivtool("--sim-state state.json cali set --raw other.bin");
    EXPECT_EQ(r.status, 1);
    // The whole output is this one line: with no "Saved" line after it, no backup was reported for
    // a record that was refused.
    EXPECT_EQ(r.out, "Fail to set calibrated data.\n");
    EXPECT_TRUE(
        has(r.err, "(length 8192, version 9) does not fit the module's record (length 8192, version 10)"))
        << r.err;
}

TEST_F(KivtoolCaliTest, FilesThatCannotBeUsedAreRefusedBeforeTheModuleIsAsked) {
    std::filesystem::create_directories(dir.path() / "folder");
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so a
    // tool that simply opened it would hang until the time limit.
    const test::TestFifo fifo(dir.path(), "fifo");
    // One byte more than the 8192 a record may have, the smallest size that is too large.
    dir.write("big.bin", std::string(8193, '\0'));
    struct Case {
        std::string args;
        std::string err;
    };
    // In the --raw cali_info.txt case no text file is named, so the default name applies and both
    // outputs would go to the same file.
    const Case cases[] = {
        {"cali get folder", "Nothing read from the module: cannot write folder: it is a directory"},
        {"cali get --raw cali_info.txt", "would be one file"},
        {"cali set missing.txt",
         "Nothing written to the module: cannot read missing.txt: No such file or directory"},
        {"cali set folder", "cannot read folder: it is a directory"},
        {"cali set " + fifo.word(), "cannot read " + fifo.name() + ": it is a FIFO"},
        {"cali set --raw " + fifo.word(), "cannot read " + fifo.name() + ": it is a FIFO"},
        {"cali set --raw big.bin", "big.bin is larger than a calibration record (8192 bytes)"},
    };
    for (const Case& c : cases) {
        // --sim has no value here; the word after it must be taken as the command.
        auto r = kivtool("--sim " + c.args);
        EXPECT_EQ(r.status, 1) << c.args << "\n" << r.out << r.err;
        EXPECT_EQ(r.out, "") << c.args;  // no outcome line: the module was not asked
        EXPECT_TRUE(has(r.err, c.err)) << c.args << "\n" << r.err;
    }
    // Exit status 2 marks a command line that is wrong in itself, here two input files at once and
    // then a group without its subcommand. Status 1 is for commands that were understood but
    // failed.
    EXPECT_EQ(kivtool("--sim cali set a.txt --raw b.bin").status, 2);
    EXPECT_EQ(kivtool("--sim cali").status, 2);
}

// A file that does not fit the module's record version never changes the
// module: refused with its reason, exit 1, the record as it was.
TEST_F(KivtoolCaliTest, FilesThatDoNotFitAreRefusedAndTheModuleKeepsItsRecord) {
    dir.write("older.json", R"({"devices": [{"versions": {"normal": "2.2.1103.0"}}]})");
    dir.write("garbage.txt", "garbage\n");
    dir.write("empty.txt", "");
    // The literal is split because \x7F would otherwise take the following E as another hex digit.
    // The length 10 keeps the three zero bytes at the end: 1 + 3 + 3 + 3.
    dir.write("binary.bin", std::string("\x7F"
                                        "ELF\x02\x01\x01\0\0\0",
                                        10));
    dir.write("text.txt", test::zero_text_form_file());
    dir.write("ini.txt", "[calibration]\r\nnf_profile=5\r\n");
    // module_asked tells refusals made from the file alone, which leave stdout empty, from those
    // that need the module's record version first and so print outcome lines.
    struct Case {
        const char* sim;
        const char* file;
        const char* err;
        bool module_asked;
    };
    const Case cases[] = {
        {"--sim", "garbage.txt", "garbage.txt is not a calibration file: it has no [calibration] section",
         false},
        {"--sim=older.json", "garbage.txt", "line 1 (\"garbage\") does not fit the text form", false},
        {"--sim", "empty.txt", "Nothing written to the module: empty.txt is empty: it holds no calibration",
         false},
        {"--sim=older.json", "empty.txt", "empty.txt is empty", false},
        {"--sim", "binary.bin", "binary.bin holds binary data: it is not a calibration file", false},
        {"--sim=older.json", "binary.bin", "binary.bin holds binary data", false},
        {"--sim", "text.txt",
         "text.txt is in the text form, but the module's calibration record (version 10) is read in the INI "
         "form",
         true},
        {"--sim=older.json", "ini.txt",
         "ini.txt is in the INI form, but the module's calibration record (version 6) is read in the text "
         "form",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sim) + " " + c.file);
        // "--sim" has five characters, so index 5 is its terminating zero, while in
        // "--sim=older.json" it is the equals sign. The version 10 and version 6 modules thus get
        // different state names.
        const std::string sim =
            std::string(c.sim) + " --sim-state " + (c.sim[5] ? "older" : "current") + ".json ";
        ASSERT_EQ(kivtool(sim + "cali get --raw before.bin").status, 0);
        auto r = kivtool(sim + "cali set " + c.file);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_TRUE(has(r.err, c.err)) << r.err;
        EXPECT_EQ(r.out, c.module_asked
                             ? "File Error: Please confirm file again\nFail to set calibrated data.\n"
                             : "");
        ASSERT_EQ(kivtool(sim + "cali get --raw after.bin").status, 0);
        EXPECT_EQ(file("after.bin"), file("before.bin"));
        // A refused file leaves no backup either: the refusal comes before the current record is
        // saved.
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "backups"));
    }
}

// Get, Set of the file as written, Get again: the module's record and the
// file are as they were, for every record version a Set can write.
TEST_F(KivtoolCaliTest, GetSetGetLeavesTheModuleAndTheFileUnchanged) {
    struct Case {
        const char* scenario;
        std::size_t length;
    };
    // length is how many bytes of the raw files are compared. For version 10 that is the full
    // 8192; for versions 6 and 9 anything beyond 1876 or 1555 bytes is ignored.
    const Case cases[] = {
        {R"({"devices": [{"versions": {"normal": "2.2.1103.0"}}]})", 1876},  // version 6
        {R"({"devices": [{"calibration_version": 9}]})", 1555},
        {R"({"devices": [{"calibration_version": 10}]})", 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        // An existing state would carry the previous case's module into this one. On the first
        // pass there is no such file, which remove accepts without an error.
        std::filesystem::remove(dir.path() / "state.json");
        dir.write("scenario.json", c.scenario);
        const std::string sim = "--sim=scenario.json --sim-state state.json ";
        ASSERT_EQ(kivtool(sim + "cali get --raw before.bin").status, 0);
        // Kept in memory now because the second get writes cali_info.txt again. Comparing the two
        // at the end shows that converting to the file form and back loses nothing.
        const std::string written = file("cali_info.txt");
        auto set = kivtool(sim + "cali set");
        ASSERT_EQ(set.status, 0) << set.out << set.err;
        EXPECT_EQ(set.err.find("Warning"), std::string::npos)
            << set.err;  // a file as Get wrote it sets without one
        ASSERT_EQ(kivtool(sim + "cali get --raw after.bin").status, 0);
        EXPECT_EQ(file("after.bin").substr(0, c.length), file("before.bin").substr(0, c.length));
        EXPECT_EQ(file("cali_info.txt"), written);
    }
}

TEST_F(KivtoolCaliTest, EverySetSavesTheRecordItWritesOverAndItsBackupRestoresIt) {
    ASSERT_EQ(kivtool("--sim-state state.json cali get --raw before.bin").status, 0);
    std::string text = file("cali_info.txt");
    // 19 is the length of "cam0_middle_b_l=120", so only this one field changes.
    text.replace(text.find("cam0_middle_b_l=120"), 19, "cam0_middle_b_l=7");
    dir.write("cali_info.txt", text);

    // --backup names the file; --json says where it went.
    auto set = kivtool("--json --sim-state state.json cali set --backup mine.bin");
    ASSERT_EQ(set.status, 0) << set.out << set.err;
    // The path as JSON writes it (a Windows path's backslashes doubled).
    EXPECT_TRUE(has(set.out, "\"backup\": " + nlohmann::json((dir.path() / "mine.bin").string()).dump()))
        << set.out;
    // The backup holds the record from before the edit, not the one just written.
    EXPECT_EQ(file("mine.bin"), file("before.bin"));
    ASSERT_EQ(kivtool("--sim-state state.json cali get --raw edited.bin").status, 0);
    ASSERT_NE(file("edited.bin"), file("before.bin"));

    // The backup of one set serves as the raw input of the next, which in turn saves the edited
    // record under the default name in backups.
    auto restore = kivtool("--sim-state state.json cali set --raw mine.bin");
    ASSERT_EQ(restore.status, 0) << restore.out << restore.err;
    EXPECT_TRUE(has(restore.out, "Saved the module's calibration record as read to " +
                                     (dir.path() / "backups" / "1209-3008_cali_v10_").string()))
        << restore.out;
    ASSERT_EQ(kivtool("--sim-state state.json cali get --raw after.bin").status, 0);
    EXPECT_EQ(file("after.bin"), file("before.bin"));

    // A backup that cannot be written, or that would replace the file it protects: nothing written.
    for (const char* args : {"cali set --backup cali_info.txt", "cali set --backup nofolder/b.bin",
                             "cali set --raw mine.bin --backup mine.bin"}) {
        // In the first case cali_info.txt is also the set's default input, so the clash arises
        // without that file being named twice.
        auto r = kivtool(std::string("--sim-state state.json ") + args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_TRUE(has(r.err, "Nothing written to the module: the backup ")) << args << "\n" << r.err;
    }
    // The restore above created this folder, so it has to go before a plain file can take its name
    // and block the automatic backup.
    std::filesystem::remove_all(dir.path() / "backups");
    dir.write("backups", "a file where the folder would go");
    auto r = kivtool("--sim-state state.json cali set");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.err, "could not be saved before the write, so nothing was written")) << r.err;
    ASSERT_EQ(kivtool("--sim-state state.json cali get --raw still.bin").status, 0);
    // The restore had brought the module back to before.bin, so equality here means that none of
    // the four failed sets wrote to it.
    EXPECT_EQ(file("still.bin"), file("before.bin"));
}

TEST_F(KivtoolCaliTest, DiffNamesExactlyTheEditedFields) {
    ASSERT_EQ(kivtool("--sim-state state.json cali get").status, 0);
    auto same = kivtool("--sim-state state.json cali diff");
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out,
              "No difference: a Set of cali_info.txt would leave the module's calibration as it is.\n");

    std::string text = file("cali_info.txt");
    text.replace(text.find("cam2_exposure_us=65535"), 22, "cam2_exposure_us=7");
    // The lengths 22 and 23 cover the old name and value exactly. Changing "enable" but keeping
    // 600 shows that a field with several parts is reported as a whole.
    text.replace(text.find("cam0_bound_r=enable,600"), 23, "cam0_bound_r=disable,600");
    dir.write("edited.ini", text);
    auto diff = kivtool("--sim-state state.json cali diff edited.ini");
    EXPECT_EQ(diff.status, 0) << diff.err;
    EXPECT_EQ(diff.out,
              "cam2_exposure_us: 65535 -> 7\ncam0_bound_r: enable,600 -> disable,600\n"
              "2 fields would change; nothing was written to the module.\n");
    // Written under its own name so that cali_info.txt stays as the first get left it; it is
    // needed again below as an INI file.
    auto get = kivtool("--json --sim-state state.json cali get got.ini");
    EXPECT_EQ(get.out.rfind("{\n", 0), 0u) << "one JSON document: " << get.out;
    EXPECT_TRUE(has(get.out, R"("form": "INI",)")) << get.out;
    auto json = kivtool("--json --sim-state state.json cali diff edited.ini");
    EXPECT_EQ(json.out.rfind("{\n", 0), 0u) << "one JSON document: " << json.out;
    EXPECT_TRUE(has(json.out, R"("changes": [)")) << json.out;
    EXPECT_TRUE(has(json.out, R"("field": "cam2_exposure_us",)")) << json.out;
    EXPECT_TRUE(has(json.out, R"("module": "65535")")) << json.out;
    // A diff only reads the module, so it has no record to back up.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "backups"));

    // The text form of an older module; and the same refusals as a Set.
    dir.write("older.json", R"({"devices": [{"versions": {"normal": "2.2.1103.0"}}]})");
    ASSERT_EQ(kivtool("--sim=older.json cali get older.txt").status, 0);
    text = file("older.txt");
    // The row that starts with 3 is table_b[3]. Values are compared as numbers: 1.5 is reported as
    // 1.500000, and y, still -4.125, is not listed.
    text.replace(text.find("\r\n3, "), 24, "\r\n3, 1.5, -4.125000");
    // The third number of this row is cam0_l_boundary, which goes from 40 to 41.
    text.replace(text.find("200 17 40 35 600 610"), 20, "200 17 41 35 600 610");
    dir.write("older.txt", text);
    diff = kivtool("--sim=older.json cali diff older.txt");
    EXPECT_EQ(diff.status, 0) << diff.err;
    EXPECT_EQ(diff.out,
              "table_b[3].x: 580.046875 -> 1.500000\ncam0_l_boundary: 40 -> 41\n"
              "2 fields would change; nothing was written to the module.\n");
    auto refused = kivtool("--sim=older.json cali diff cali_info.txt");
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(has(refused.err, "is in the INI form, but the module's calibration record (version 6)"))
        << refused.err;
    dir.write("garbage.txt", "garbage\n");
    refused = kivtool("--sim cali diff garbage.txt");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_TRUE(has(refused.err, "Nothing compared: garbage.txt is not a calibration file")) << refused.err;
}

TEST_F(KivtoolCaliTest, AVersion5RecordSaysItCannotBeWritten) {
    dir.write("v5.json", R"({"devices": [{"calibration_version": 5}]})");
    ASSERT_EQ(kivtool("--sim=v5.json cali get").status, 0);
    auto set = kivtool("--sim=v5.json cali set");
    EXPECT_EQ(set.status, 1);
    // No "Saved" line follows, so the version is refused before a backup is reported.
    EXPECT_EQ(set.out, "Fail to set calibrated data.\n");
    EXPECT_TRUE(
        has(set.err, "The module's calibration record is version 5, which can be read but not written."))
        << set.err;
    // --json names the error and says why in one sentence.
    auto json = kivtool("--json --sim=v5.json cali set");
    EXPECT_EQ(json.status, 1);
    // parse throws on anything but one valid document, so a stray plain line on stdout would fail
    // the test here.
    const auto doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["error"]["code"], "file_does_not_fit");
    EXPECT_EQ(doc["error"]["message"],
              "The module's calibration record is version 5, which can be read but not written.");
    // With --json the outcome line moves into the document, without its newline, beside the error
    // that explains it.
    EXPECT_EQ(doc["outcome"], "Fail to set calibrated data.");
}

}  // namespace
}  // namespace kiv
