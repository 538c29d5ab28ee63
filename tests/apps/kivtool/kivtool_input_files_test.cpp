// Both programs on input files they cannot use: a FIFO, a number no double
// holds, a directory. Each is a prompt, clean failure that names the file:
// exit status 2 for a scenario (part of the call), 1 for anything else.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "kivtool_program_run.hpp"
#include "posix_fifo.hpp"

namespace kiv {
namespace {

// The members depend on each other and are initialised in the order of their declaration: the
// folder, then the FIFO in it, then the texts made from the FIFO. Reordering them would use a
// member before it exists.
class InputFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        KIV_SKIP_WITHOUT_PROGRAM_RUNS();
        ASSERT_TRUE(test::program_built("kivtool"));
        // The largest double is about 1.8e308, so 1e309 is well-formed JSON that still cannot be
        // stored.
        dir.write("overflow.json", R"({"description": 1e309})");
        std::filesystem::create_directory(dir.path() / "folder");
    }
    test::ScratchDir dir{std::string("inputs-") +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name()};
    // Members are destroyed in reverse order, so the FIFO object goes before the folder it lies
    // in.
    const test::TestFifo fifo{dir.path(), "pipe"};
    // Two spellings are kept apart: word() is what goes on the command line, name() is what the
    // messages are expected to show.
    const std::string pipe = fifo.word();
    const std::string refused = "cannot read " + fifo.name() + ": it is a FIFO";
};

// The message is searched for within stderr, so an entry may give just the part that matters and
// other lines may surround it.
struct Case {
    std::string args;
    int status;
    std::string message;  // on stderr
};

TEST_F(InputFilesTest, KivtoolRefusesWhatItCannotReadAndNeverBlocks) {
    // The same FIFO is passed as scenario, state file, firmware image, record file and calibration
    // data, since each of these is a separate place where the program opens a file. Status 2
    // belongs to the --sim entries; the others expect 1.
    const Case cases[] = {
        {"--sim=" + pipe + " reset", 2, "kivtool: cannot use the scenario file: " + refused + "\n"},
        {"--sim=overflow.json reset", 2,
         "kivtool: cannot use the scenario file: overflow.json: not usable JSON: "
         "[json.exception.out_of_range.406] number overflow parsing '1e309'\n"},
        {"--sim=folder reset", 2,
         "kivtool: cannot use the scenario file: cannot read folder: it is a directory\n"},
#if defined(_WIN32)
        // The state file's lock file, named after it, is another pipe's name there.
        {"--sim-state " + pipe + " reset", 1,
         "kivtool: cannot use the state file " + fifo.name() + ": the lock file " + fifo.name() +
             ".lock is not a regular file\n"},
#else
        {"--sim-state " + pipe + " reset", 1, "kivtool: cannot load the simulator state: " + refused + "\n"},
#endif
        {"--sim-state overflow.json reset", 1,
         "kivtool: cannot load the simulator state: overflow.json: not usable JSON: "
         "[json.exception.out_of_range.406] number overflow parsing '1e309'\n"},
        {"image-info " + pipe, 1, "kivtool: " + refused + "\n"},
        {"image-info --kind legacy folder", 1, "kivtool: cannot read folder: it is a directory\n"},
        {"--sim fw-update normal " + pipe, 1, fifo.name() + ": it is a FIFO.\n"},
        {"model-config bin2txt " + pipe, 1, "Check that RECORD_FILE holds a model configuration record."},
        {"--sim cali set " + pipe, 1, refused + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Opening a FIFO for reading normally waits until somebody opens it for writing, and
        // nobody does here. The elapsed time is therefore checked as well as the status: a run
        // that hangs and is ended later is no prompt refusal.
        auto r = test::run_program(dir, "kivtool", c.args, 10);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_LT(r.seconds, 5.0);
    }
}

TEST_F(InputFilesTest, KivconsoleRefusesTheSameFiles) {
    if (!test::program_built("kivconsole")) GTEST_SKIP() << "kivconsole not built (KIV_BUILD_GUI=OFF)";
    const Case cases[] = {
        {"--sim=overflow.json", 2,
         "kivconsole: cannot use the scenario file: overflow.json: not usable JSON: "
         "[json.exception.out_of_range.406] number overflow parsing '1e309'\n"},
        {"--sim=" + pipe, 2, "kivconsole: cannot use the scenario file: " + refused + "\n"},
        {"--sim-state overflow.json", 1,
         "kivconsole: cannot load the simulator state: overflow.json: not usable JSON"},
        // A recording goes into a file written as the console runs: a FIFO nobody reads would hold it.
        {"--sim --record " + pipe, 2,
         "kivconsole: cannot write the recording " + fifo.name() + ": it is a FIFO\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        auto r = test::run_program(dir, "kivconsole", c.args, 10, "QT_QPA_PLATFORM=offscreen ");
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace kiv
