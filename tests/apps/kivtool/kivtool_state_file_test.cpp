// The --sim-state file shared by several programs, and a save that fails.
#include <gtest/gtest.h>

#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "kivtool_program_run.hpp"
#include "sim/module.hpp"
#include "sim/simulator.hpp"

namespace kiv {
namespace {

class StateFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        KIV_SKIP_WITHOUT_PROGRAM_RUNS();
        ASSERT_TRUE(test::program_built("kivtool"));
    }
    test::ScratchDir dir{std::string("state-") +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

// Each "suspend" adds four camera register writes to the module's count: with
// the programs taking turns, no round loses one program's writes.
TEST_F(StateFileTest, TwoProgramsOnOneStateFileTakeTurnsAndLoseNothing) {
    constexpr int kRounds = 8;
#if defined(_WIN32)
    for (int round = 0; round < kRounds; ++round) {
        test::LaunchedProgram programs[2];
        for (int i = 0; i < 2; ++i) {
            const std::string n = std::to_string(i);
            const test::LaunchedProgram::Setup setup{std::filesystem::path(KIV_BIN_DIR) / "kivtool.exe",
                                                     {"--sim-state", "state.json", "suspend"},
                                                     dir.path(),
                                                     {},
                                                     dir.path() / ("out" + n + ".txt"),
                                                     dir.path() / ("err" + n + ".txt")};
            std::string error;
            ASSERT_TRUE(programs[i].start(setup, error)) << error;
        }
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(programs[i].wait(30000), 0)
                << test::read_text_file(dir.path() / ("err" + std::to_string(i) + ".txt"));
    }
#else
    const std::string kivtool = std::string("'") + KIV_BIN_DIR + "/kivtool' --sim-state state.json suspend";
    const std::string script = "cd '" + dir.path().string() + "' && fails=0; for i in $(seq " +
                               std::to_string(kRounds) + "); do " + kivtool +
                               " >/dev/null 2>>err.txt & a=$!; " + kivtool +
                               " >/dev/null 2>>err.txt & b=$!; wait $a || fails=$((fails+1)); " +
                               "wait $b || fails=$((fails+1)); done; exit $fails";
    const int raw = std::system(script.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << test::read_text_file(dir.path() / "err.txt");
#endif

    std::string error;
    auto saved = sim::Simulator::from_file(dir.path() / "state.json", &error);
    ASSERT_TRUE(saved) << error;
    EXPECT_EQ(saved->module(0).state().diag.camera_reg_writes_received, 2u * kRounds * 4u);
    EXPECT_EQ(saved->module(0).state().diag.camera_writes.size(), 2u * kRounds * 4u);
}

// The file size limit makes every write of the state fail (EFBIG) while the
// short outputs still fit: the module did the work, only its state is lost.
TEST_F(StateFileTest, ASaveThatFailsAfterASuccessfulCommandSaysSo) {
#if defined(_WIN32)
    // Windows has no file size limit: a read-only state file makes the save fail.
    ASSERT_EQ(test::run_program(dir, "kivtool", "--sim-state state.json suspend").status, 0);
    const auto state = dir.path() / "state.json";
    ASSERT_TRUE(SetFileAttributesW(state.c_str(), FILE_ATTRIBUTE_READONLY));
    struct Writable {  // again at the end, so that the scratch folder can be removed
        std::filesystem::path file;
        ~Writable() { SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL); }
    } writable{state};
    const std::string no_large_files;
#else
    const std::string no_large_files = "trap '' XFSZ; ulimit -f 8; ";
#endif
    auto r = test::run_program(dir, "kivtool", "--sim-state state.json suspend", 30, no_large_files);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Enter Suspend mode.\n");
    EXPECT_EQ(r.err.rfind("kivtool: the command succeeded on the module, but its state could not be saved: "
                          "cannot save the simulator state: ",
                          0),
              0u)
        << r.err;

    if (!test::program_built("kivconsole")) GTEST_SKIP() << "kivconsole not built (KIV_BUILD_GUI=OFF)";
    auto c = test::run_program(dir, "kivconsole", "--sim-state state.json", 30,
                               no_large_files + "QT_QPA_PLATFORM=offscreen ");
    EXPECT_EQ(c.status, 1) << c.out << c.err;
    EXPECT_TRUE(c.out.ends_with("Touch Stat: Enable\n")) << c.out;
    EXPECT_NE(c.err.find("kivconsole: the Reset succeeded on the module, but its state could not be saved: "
                         "cannot save the simulator state: "),
              std::string::npos)
        << c.err;
}

}  // namespace
}  // namespace kiv
