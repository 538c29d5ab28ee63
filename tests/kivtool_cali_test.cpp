// kivtool cali get|set, the built program on the simulated module with a
// state file: the console's Get Cali and Set Cali, the record saved as read
// and written back, and the files it refuses before the module is asked.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "kivtool_program_run.hpp"
#include "posix_fifo.hpp"

namespace kiv {
namespace {

// Runs the built program once per command, with the scratch folder as its working folder. Nothing
// but files carries over between two commands, so tests that need the module to remember a change
// pass the same --sim-state file to each.
class KivtoolCaliTest : public ::testing::Test {
protected:
    void SetUp() override {
        KIV_SKIP_WITHOUT_PROGRAM_RUNS();
        // A skip in SetUp also keeps the test body from running, so a build without kivtool
        // reports skipped tests, not failures.
        if (!test::program_built("kivtool")) GTEST_SKIP() << "kivtool not built";
    }
    test::ProgramRun kivtool(const std::string& args) { return test::run_program(dir, "kivtool", args, 120); }
    std::string file(const std::string& name) { return test::read_text_file(dir.path() / name); }
    static bool has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }

    // Named after the running test, so tests do not share files such as state.json or
    // cali_info.txt.
    test::ScratchDir dir{std::string("kivtool-cali-") +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

// Neither command names a file: get writes cali_info.txt and set reads the same default name, so
// the order matters.
TEST_F(KivtoolCaliTest, GetThenSetOfTheSameModuleSucceed) {
    auto get = kivtool("--sim-state state.json cali get");
    ASSERT_EQ(get.status, 0) << get.out << get.err;
    EXPECT_EQ(get.out, "Get calibrated data done.\nWrote the calibration (record version 10, INI form) to " +
                           (dir.path() / "cali_info.txt").string() + "\n");
    // rfind with position 0 can match only at the start, which makes it a prefix test that does
    // not scan the rest of the file.
    EXPECT_EQ(file("cali_info.txt").rfind("[calibration]\r\nlength=8192\r\nversion=10\r\n", 0), 0u);
    auto set = kivtool("--sim-state state.json cali set");
    EXPECT_EQ(set.status, 0) << set.out << set.err;
    // Only the start of the backup's path is compared; the rest of its name is left open.
    EXPECT_EQ(set.out.rfind("Set Calibration Done.\nSaved the module's calibration record as read to " +
                                (dir.path() / "backups" / "1209-3008_cali_v10_").string(),
                            0),
              0u)
        << set.out;
}

// Normal version 2.2.1103.0 makes the simulated module hold record version 6, which is saved as
// plain text instead of INI. With --show the same lines also go to the console, where they end in
// a bare newline, while the file has CR LF.
TEST_F(KivtoolCaliTest, OlderFirmwareGivesTheTextFormAndShowsIt) {
    dir.write("older.json", R"({"devices": [{"versions": {"normal": "2.2.1103.0"}}]})");
    auto get = kivtool("--sim=older.json cali get --show older.txt");
    ASSERT_EQ(get.status, 0) << get.out << get.err;
    EXPECT_TRUE(has(get.out, "Get calibrated data done.\n0, 640.000000, -7.500000\n")) << get.out;
    EXPECT_TRUE(has(get.out, "\n888 888\nWrote the calibration (record version 6, text form) to "))
        << get.out;
    EXPECT_EQ(file("older.txt").rfind("0, 640.000000, -7.500000\r\n", 0), 0u);
}

TEST_F(KivtoolCaliTest, FailedChecksumTestFailsTheSet) {
    dir.write("scenario.json", R"({"devices": [{"faults": {"fail_checks": ["calibration"]}}]})");
    // The fault does not disturb reading, so this get supplies the cali_info.txt that the set
    // below needs.
    ASSERT_EQ(kivtool("--sim=scenario.json --sim-state state.json cali get").status, 0);
    auto set = kivtool("--sim=scenario.json --sim-state state.json cali set");
    EXPECT_EQ(set.status, 1);
    // The set fails after the old record was saved, so the backup is reported even though the
    // outcome is a failure.
    EXPECT_TRUE(
        has(set.out, "Fail to set calibrated data.\nSaved the module's calibration record as read to "))
        << set.out;
    EXPECT_TRUE(has(set.err, "The calibration checksum error. @ set_cali_info_r156()")) << set.err;
    // What the module may hold now, and the command that puts its record back.
    EXPECT_TRUE(has(set.err, "The module's calibration record may be incomplete. ")) << set.err;
    EXPECT_TRUE(
        has(set.err, "restore it with:\n  kivtool cali set --raw " + (dir.path() / "backups").string()))
        << set.err;
}

// Saves the raw record, changes the module through the INI file, then restores the raw record and
// expects the same 8192 bytes again.
TEST_F(KivtoolCaliTest, RawRecordIsRestoredWithoutEditing) {
    ASSERT_EQ(kivtool("--sim-state state.json cali get --raw backup.bin").status, 0);
    const std::string backup = file("backup.bin");
    ASSERT_EQ(backup.size(), 8192u);
    // Both words are little-endian: 8192 is 0x2000, stored as 00 20, and 10 is 0a. The count of 3
    // is needed because the literal starts with a zero byte, which would otherwise end the string
    // at once.
    EXPECT_EQ(backup.substr(0, 3), std::string("\x00\x20\x0a", 3));  // length 8192, version 10

    // Change the module, then put the backup back.
    std::string text = file("cali_info.txt");
    // 14 is the length of "nf_profile=786". If that text were absent, replace would throw on the
    // npos position and the test would fail here.
    text.replace(text.find("nf_profile=786"), 14, "nf_profile=5");
    dir.write("cali_info.txt", text);
    ASSERT_EQ(kivtool("--sim-state state.json cali set").status, 0);
    ASSERT_EQ(kivtool("--sim-state state.json cali get --raw changed.bin").status, 0);
    // Proves that the edit reached the module; without it, a restore that did nothing would pass
    // too.
    ASSERT_NE(file("changed.bin"), backup);
    auto restore = kivtool("--sim-state state.json cali set --raw backup.bin");
    ASSERT_EQ(restore.status, 0) << restore.out << restore.err;
    EXPECT_TRUE(has(restore.out, "Set Calibration Done.\nSaved the module's calibration record as read to "))
        << restore.out;
    ASSERT_EQ(kivtool("--sim-state state.json cali get --raw after.bin").status, 0);
    EXPECT_EQ(file("after.bin"), backup);
}

// Version 8 cannot be converted to a file, so get ends with status 1, yet the raw copy is still
// written. Setting it back with --raw needs no conversion and succeeds.
TEST_F(KivtoolCaliTest, RecordWithoutAFileFormIsStillSavedAndRestored) {
    dir.write("v8.json", R"({"devices": [{"calibration_version": 8}]})");
    auto get = kivtool("--sim=v8.json --sim-state state.json cali get --raw v8.bin");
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
    // Byte 2 is the low byte of the version word, so 10 becomes 9 while the length still matches.
    other[2] = 9;
    dir.write("other.bin", other);
    auto r = kivtool("--sim-state state.json cali set --raw other.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Fail to set calibrated data.\n");
    EXPECT_TRUE(
        has(r.err, "(length 8192, version 9) does not fit the module's record (length 8192, version 10)"))
        << r.err;
}

TEST_F(KivtoolCaliTest, FilesThatCannotBeUsedAreRefusedBeforeTheModuleIsAsked) {
    std::filesystem::create_directories(dir.path() / "folder");
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so the file
    // type has to be checked before the open or the command would hang.
    KIV_MAKE_FIFO_OR_SKIP((dir.path() / "fifo"));
    // One byte more than a record holds.
    dir.write("big.bin", std::string(8193, '\0'));
    struct Case {
        const char* args;
        const char* err;
    };
    const Case cases[] = {
        {"cali get folder", "Nothing read from the module: cannot write folder: it is a directory"},
        {"cali get --raw cali_info.txt", "would be one file"},
        {"cali set missing.txt",
         "Nothing written to the module: cannot read missing.txt: No such file or directory"},
        {"cali set folder", "cannot read folder: it is a directory"},
        {"cali set fifo", "cannot read fifo: it is a FIFO"},
        {"cali set --raw fifo", "cannot read fifo: it is a FIFO"},
        {"cali set --raw big.bin", "big.bin is larger than a calibration record (8192 bytes)"},
    };
    for (const Case& c : cases) {
        auto r = kivtool(std::string("--sim ") + c.args);
        EXPECT_EQ(r.status, 1) << c.args << "\n" << r.out << r.err;
        EXPECT_EQ(r.out, "") << c.args;  // no outcome line: the module was not asked
        EXPECT_TRUE(has(r.err, c.err)) << c.args << "\n" << r.err;
    }
    // Status 2 marks a command line that is wrong in itself, here two sources at once or a missing
    // get or set; a refused file gives 1.
    EXPECT_EQ(kivtool("--sim cali set a.txt --raw b.bin").status, 2);
    EXPECT_EQ(kivtool("--sim cali").status, 2);
}

}  // namespace
}  // namespace kiv
