// kivtool with files of one run that would be lost to each other: a recording
// that is no regular file or another file of the run, a command's output on
// the state file or its lock. Each is a usage error before anything is opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "kivtool_program_run.hpp"
#include "posix_fifo.hpp"

namespace kiv {
namespace {

namespace fs = std::filesystem;

class KivtoolRunFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        KIV_SKIP_WITHOUT_PROGRAM_RUNS();
        if (!test::program_built("kivtool")) GTEST_SKIP() << "kivtool not built";
        fs::create_directory(dir.path() / "folder");
        dir.write("kept.txt", "the operator's file");
    }
    // The folder's names but the program run's own output files.
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path())) out.insert(e.path().filename().string());
        out.erase("stdout.txt");
        out.erase("stderr.txt");
        return out;
    }
    test::ScratchDir dir{std::string("kivtool-run-files-") +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name()};
    const test::TestFifo fifo{dir.path(), "pipe"};
};

TEST_F(KivtoolRunFilesTest, ARecordingOrAnOutputThatWouldTakeAnotherFilesPlaceIsAUsageError) {
    const std::string one_file = " would be one file; give each its own name.\n";
    struct Case {
        std::string args;
        std::string says;  // the whole of stderr after "kivtool: "
    };
    std::vector<Case> cases = {
        // Opening a FIFO nobody reads for writing would wait for ever.
        {"--sim --record " + fifo.word() + " version",
         "cannot write the recording " + fifo.name() + ": it is a FIFO\n"},
        {"--sim --record folder version", "cannot write the recording folder: it is a directory\n"},
        {"--sim-state s.json --record s.json version",
         "the recording (--record s.json) and the state file (--sim-state s.json)" + one_file},
        {"--sim-state s.json --record ./s.json.lock version",
         "the recording (--record ./s.json.lock) and the state file's lock (s.json.lock)" + one_file},
        {"--sim --log run.log --record run.log version",
         "the recording (--record run.log) and the log file (--log run.log)" + one_file},
        {"--sim --record c.txt cali get c.txt",
         "the recording (--record c.txt) and the calibration file (c.txt)" + one_file},
        {"--sim --record kept.txt cali set kept.txt",
         "the recording (--record kept.txt) and the calibration file (kept.txt)" + one_file},
        {"--sim --record folder/../l.png raw-image --left l.png",
         "the recording (--record folder/../l.png) and the left camera image (--left l.png)" + one_file},
        {"--sim --record cam_r.png raw-image",
         "the recording (--record cam_r.png) and the right camera image (--right cam_r.png)" + one_file},
        {"--sim --record m.bin model-config get m.ini",
         "the recording (--record m.bin) and the version 0x113 record file (m.bin)" + one_file},
        {"--sim --record b.bin cali set --backup b.bin",
         "the recording (--record b.bin) and the backup (--backup b.bin)" + one_file},
        // The state save would replace the backup, and the backup the lock the run holds.
        {"--sim-state s.json cali set --backup s.json",
         "the state file (--sim-state s.json) and the backup (--backup s.json)" + one_file},
        {"--sim-state s.json model-config set --backup s.json.lock",
         "the state file's lock (s.json.lock) and the backup (--backup s.json.lock)" + one_file},
        {"--sim-state s.json cali get s.json",
         "the state file (--sim-state s.json) and the calibration file (s.json)" + one_file},
    };
#if defined(_WIN32)
    cases.push_back({"--sim-state S.json --record s.json version",
                     "the recording (--record s.json) and the state file (--sim-state S.json)" + one_file});
#else
    fs::create_symlink("s.json", dir.path() / "to-state");
    fs::create_hard_link(dir.path() / "kept.txt", dir.path() / "hard.txt");
    cases.push_back({"--sim-state s.json --record to-state version",
                     "the recording (--record to-state) and the state file (--sim-state s.json)" + one_file});
    cases.push_back({"--sim --record hard.txt cali set kept.txt",
                     "the recording (--record hard.txt) and the calibration file (kept.txt)" + one_file});
#endif
    const auto before = names();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        auto r = test::run_program(dir, "kivtool", c.args, 10);
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_EQ(r.err, "kivtool: " + c.says);
        EXPECT_EQ(r.out, "");
        EXPECT_LT(r.seconds, 5.0);
        // Nothing was opened: no state file, lock, log, recording or image made, nothing emptied.
        EXPECT_EQ(names(), before);
        EXPECT_EQ(test::read_text_file(dir.path() / "kept.txt"), "the operator's file");
    }
}

TEST_F(KivtoolRunFilesTest, FilesOfTheirOwnAreAllWritten) {
    auto r = test::run_program(
        dir, "kivtool", "--sim-state s.json --log run.log --record run.jsonl cali get c.txt --raw raw.bin",
        30);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* file : {"s.json", "run.jsonl", "c.txt", "raw.bin"})
        EXPECT_GT(fs::file_size(dir.path() / file), 0u) << file;
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "run.log"));
}

}  // namespace
}  // namespace kiv
