// What both consoles run around their windows: the start's failures and the
// end's save and exit status.
#include "console_run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kivtool_program_run.hpp"
#include "posix_fifo.hpp"
#include "platform/clock.hpp"
#include "platform/file_lock.hpp"
#include "platform/hid_backend.hpp"

namespace kiv::app {
namespace {

// Exercises a console run from start to exit status against files in a scratch directory.
// options() fills a ConsoleOptions, the fixture's start() hands it to ConsoleRun::start and
// collects what is said, and a null result means the start was refused, with the exit status left
// in the int. A run that did start is ended by finish(), which takes a LoopEnd describing how the
// loop ended and returns the status the program would exit with. Start and finish report into the
// same list, so tests that loop over cases empty it before each start.
ConsoleOptions options(const std::string& log, const std::string& scenario, const std::string& state,
                       bool service = false, const std::string& record = "", const std::string& replay = "") {
    ConsoleOptions o;
    o.record = record;
    o.replay = replay;
    o.service = service;
    o.log_file = log;
    // Either simulator file switches the simulated module on. With both empty it stays off, so a
    // test that wants the default module must set sim itself afterwards.
    o.sim = !scenario.empty() || !state.empty();
    o.sim_scenario = scenario;
    o.sim_state = state;
    return o;
}

// The start-up Reset succeeded, and nothing else ended the loop.
constexpr LoopEnd kResetDone{.reset_succeeded = true};

class ConsoleRunTest : public ::testing::Test {
protected:
    // The callback keeps a pointer to the fixture and is used again by finish(), so the run must
    // not outlive the test.
    std::unique_ptr<ConsoleRun> start(const ConsoleOptions& options, int* status) {
        return ConsoleRun::start(
            options, [this](const std::string& text) { said.push_back(text); }, status);
    }
    std::string path(const char* name) const { return (dir.path() / name).string(); }

    // The fixture is constructed while its test is current, so current_test_info() is not null
    // here and each test gets a directory named after itself.
    test::ScratchDir dir{std::string("console-run-") +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name()};
    std::vector<std::string> said;
};

TEST_F(ConsoleRunTest, WhatCannotStartIsSaidWithItsExitStatus) {
    struct Case {
        ConsoleOptions options;
        int status;
        std::string says;  // the start of the one line said
    };
    // Here a log, scenario, replay or recording file that cannot be used gives 2, and a state file
    // that cannot be used gives 1.
    const Case cases[] = {
        {options(path("no-such-dir/run.log"), "", ""), 2,
         "cannot write the log file " + path("no-such-dir/run.log")},
        {options("", path("missing.json"), ""), 2, "cannot use the scenario file: "},
        {options("", "", "", false, "", path("missing.jsonl")), 2, "cannot read the recording: "},
        {options("", "", "", false, path("no-such-dir/run.jsonl"), ""), 2,
         "cannot write the recording " + path("no-such-dir/run.jsonl")},
        {options("", "", path("no-such-dir/state.json")), 1,
         "cannot use the state file " + path("no-such-dir/state.json") + ": "},
    };
    for (const auto& c : cases) {
        said.clear();
        int status = 0;
        EXPECT_EQ(start(c.options, &status), nullptr) << c.says;
        EXPECT_EQ(status, c.status) << c.says;
        // An assertion rather than an expectation, because said[0] below needs the element to
        // exist.
        ASSERT_EQ(said.size(), 1u) << c.says;
        // rfind with position 0 can match at the very beginning or not at all, so this is a
        // starts-with check; what follows the prefix is left open.
        EXPECT_EQ(said[0].rfind(c.says, 0), 0u) << said[0];
    }
}

// A state file another program holds: the wait is said when it begins, as kivtool says it.
TEST_F(ConsoleRunTest, AWaitForTheStateFilesLockIsSaid) {
    // The waiting is done on this clock, so the full lock timeout passes without the test taking
    // that long. ScopedClock must be in place before the start that waits.
    platform::VirtualClock clock;
    const platform::ScopedClock use_clock(clock);
    std::string error;
    // Held by this very process until the test ends, which is why the notice below names our own
    // process id as the holder.
    const auto lock = platform::FileLock::acquire(path("state.json.lock"), 0, &error);
    ASSERT_TRUE(lock) << error;
    std::vector<std::string> noted;
    int status = 0;
    // Called directly because the fixture's start() does not pass the fourth argument, the
    // callback that receives the notice of a wait.
    EXPECT_EQ(
        ConsoleRun::start(
            options("", "", path("state.json")), [this](const std::string& text) { said.push_back(text); },
            &status, [&](const std::string& text) { noted.push_back(text); }),
        nullptr);
    EXPECT_EQ(status, 1);
    // Comparing the whole vector also proves that the notice comes once, not at every poll. The 30
    // s is spelled out here, while the time slept is compared with kStateLockWaitMs below.
    EXPECT_EQ(noted,
              std::vector<std::string>{"waiting up to 30 s for " + path("state.json.lock") +
                                       ", which process " + std::to_string(test::process_id()) + " holds."});
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("holds the lock"), std::string::npos) << said[0];
    // The start gives up after exactly the whole wait, neither early nor after one more poll.
    EXPECT_EQ(clock.total_slept_ms(), SimSession::kStateLockWaitMs);
}

TEST_F(ConsoleRunTest, TheEndSavesTheStateAndKeepsTheLoopsStatus) {
    int status = 0;
    auto run = start(options("", "", path("state.json")), &status);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->finish(kResetDone), 0);
    EXPECT_TRUE(said.empty());
    // The file did not exist before the start, so its content can only come from this run's save.
    EXPECT_NE(test::read_text_file(dir.path() / "state.json").find("devices"), std::string::npos);
}

// Unattended, status 0 says that the Reset succeeded and nothing else does: a
// failed Reset is 1 however the lingering program ends, a stop before the
// Reset had an outcome is 128 + the signal. The service bench's window just closes.
TEST_F(ConsoleRunTest, UnattendedOnlyAResetThatSucceededEndsWithStatus0) {
    struct Case {
        bool service;
        LoopEnd end;
        int status;
    };
    // A signal gives 128 plus its number, so 15 ends as 143 and 2 as 130. A Reset outcome takes
    // precedence over the signal: succeeded with signal 15 is 0, failed with signal 15 is 1. A
    // nonzero loop status in turn takes precedence over a Reset that succeeded.
    const Case cases[] = {
        {false, kResetDone, 0},
        {false, {.stop_signal = 15, .reset_succeeded = true}, 0},  // done as the stop came
        {false, {.stop_signal = 15}, 143},                         // before or during the Reset
        {false, {.stop_signal = 2}, 130},
        {false, {.stop_signal = 15, .reset_failed_before = true}, 1},
        {false, {.reset_failed_before = true}, 1},
        {false, {}, 1},  // the loop ended some other way, the Reset not done
        {false, {.status = 1, .reset_succeeded = true}, 1},  // an unexpected error
        {true, {}, 0},
        {true, {.stop_signal = 15}, 0},
        {true, {.status = 1}, 1},
    };
    for (const auto& c : cases) {
        // The rows have no name, so the row's index identifies a failing one.
        SCOPED_TRACE(&c - cases);
        said.clear();
        int status = -1;
        // All rows share one state file: each later run loads what the one before saved. The run
        // is local to the loop body, so it is gone, and its hold on the file with it, before the
        // next start.
        auto run = start(options("", "", path("state.json"), c.service), &status);
        ASSERT_TRUE(run);
        EXPECT_EQ(run->finish(c.end), c.status);
        // Statuses 1, 130 and 143 are silent too: finish() speaks here about something lost, not
        // about how the loop ended.
        EXPECT_TRUE(said.empty()) << ::testing::PrintToString(said);
    }
}

// Unattended, status 0 says that the Reset succeeded: a lost state turns it into 1, and says both.
TEST_F(ConsoleRunTest, AStateThatCannotBeSavedFailsTheRunAndSaysWhatWasLost) {
    struct Case {
        bool service;
        LoopEnd end;
        int status;
        std::string says;
    };
    // A failed save turns 0 into 1 and leaves every other status alone: 143 stays 143 and 3 stays
    // 3. The longer sentence appears just where the Reset succeeded, since the module has then
    // changed and the file does not show it.
    const Case cases[] = {
        {false, kResetDone, 1, "the Reset succeeded on the module, but its state could not be saved: "},
        {false, {.reset_failed_before = true}, 1, "the module's state could not be saved: "},
        {false, {.stop_signal = 15}, 143, "the module's state could not be saved: "},
        {true, {}, 1, "the module's state could not be saved: "},
        {true, {.status = 3}, 3, "the module's state could not be saved: "},
    };
    for (const auto& c : cases) {
        said.clear();
        // Each case needs a fresh name, such as state-0.json, because the case before has turned
        // its own path into a directory.
        const auto state = dir.path() / ("state-" + std::to_string(&c - cases) + ".json");
        int status = 0;
        auto run = start(options("", "", state.string(), c.service), &status);
        ASSERT_TRUE(run);
        // This must come after the start, which would otherwise refuse the path, and before
        // finish(), which saves. It also relies on the start not having created the state file, as
        // create_directory fails on an existing regular file.
        std::filesystem::create_directory(state);  // nothing can be written there now
        EXPECT_EQ(run->finish(c.end), c.status) << c.says;
        ASSERT_EQ(said.size(), 1u) << c.says;
        EXPECT_EQ(said[0].rfind(c.says + "cannot save the simulator state: ", 0), 0u) << said[0];
    }
}

TEST_F(ConsoleRunTest, TheEndFinishesTheRecordingOfTheSimulatedModule) {
    ConsoleOptions recorded = options("", "", "", false, path("run.jsonl"), "");
    recorded.sim = true;  // the default simulated module
    int status = 0;
    auto run = start(recorded, &status);
    ASSERT_TRUE(run);
    std::vector<platform::HidInterface> found;
    // Goes through the process-wide backend, which the started run has set up, so the call reaches
    // both the simulated module and the recording.
    ASSERT_TRUE(platform::hid_backend().enumerate(found));
    EXPECT_EQ(run->finish(kResetDone), 0);
    EXPECT_TRUE(said.empty()) << ::testing::PrintToString(said);
    // Read after finish(), which completes the file.
    const std::string recording = test::read_text_file(dir.path() / "run.jsonl");
    // The header has to be the first line and complete, hence the newline in the expected text.
    EXPECT_EQ(recording.rfind("{\"format\":\"kiv-hid-traffic\",\"simulated\":true,\"version\":1}\n", 0), 0u)
        << recording;
    EXPECT_NE(recording.find("\"call\":\"enumerate\""), std::string::npos) << recording;
    EXPECT_NE(recording.find("\"place\":\"sim-"), std::string::npos) << "the simulated module's\n"
                                                                     << recording;
}

TEST_F(ConsoleRunTest, ARecordingOnAnotherFileOfTheRunOrOnNoRegularFileIsRefusedBeforeAnythingIsOpened) {
    const test::TestFifo fifo(dir.path(), "pipe");
    std::filesystem::create_directory(dir.path() / "folder");
    // Rows without a state file would leave the simulator off, so it is switched on for all of
    // them.
    auto recording = [&](const std::string& record, const std::string& log, const std::string& state,
                         bool service = false) {
        ConsoleOptions o = options(log, "", state, service, record, "");
        o.sim = true;
        return o;
    };
    struct Case {
        ConsoleOptions options;
        std::string says;
    };
    const std::string state = path("s.json");
    // The first four rows name one file for two uses; the lock and cali_info.txt clash although no
    // option names them. The last two name something that is no regular file. The run.log row
    // stops before the end of the message, which the prefix check allows.
    const Case cases[] = {
        {recording(state, "", state), "the recording (--record " + state +
                                          ") and the state file (--sim-state " + state +
                                          ") would be one file"},
        {recording(state + ".lock", "", state),
         "the recording (--record " + state + ".lock) and the state file's lock (" + state + ".lock)"},
        {recording(path("run.log"), path("run.log"), ""),
         "the recording (--record " + path("run.log") + ") and the log file (--log " + path("run.log")},
        // The service window's Get Cali writes into the working directory.
        {recording("cali_info.txt", "", "", true),
         "the recording (--record cali_info.txt) and the console's file cali_info.txt would be one file"},
        {recording(fifo.path().string(), "", ""),
         "cannot write the recording " + fifo.path().string() + ": it is a FIFO"},
        {recording(path("folder"), "", ""),
         "cannot write the recording " + path("folder") + ": it is a directory"},
    };
    for (const auto& c : cases) {
        said.clear();
        int status = 0;
        EXPECT_EQ(start(c.options, &status), nullptr) << c.says;
        EXPECT_EQ(status, 2) << c.says;
        ASSERT_EQ(said.size(), 1u) << c.says;
        EXPECT_EQ(said[0].rfind(c.says, 0), 0u) << said[0];
        // Nothing of the run was opened: no lock, no log, no recording.
        EXPECT_FALSE(std::filesystem::exists(state + ".lock")) << c.says;
        EXPECT_FALSE(std::filesystem::exists(path("run.log"))) << c.says;
    }
}

// A run that ends before its recording does is no replay of it: said, and status 1.
TEST_F(ConsoleRunTest, AReplayThatDiffersFromItsRecordingFailsTheRun) {
    // The smallest recording that can be left unfinished: the header and one enumerate call that
    // found no interface.
    dir.write("run.jsonl",
              "{\"format\":\"kiv-hid-traffic\",\"simulated\":true,\"version\":1}\n"
              "{\"t\":0,\"call\":\"enumerate\",\"ok\":true,\"interfaces\":[]}\n");
    // Even a loop end that would otherwise give 0 must come out as 1 when the replay fell short.
    for (const LoopEnd& end : {kResetDone, LoopEnd{.status = 1}}) {
        said.clear();
        int status = 0;
        auto run = start(options("", "", "", false, "", path("run.jsonl")), &status);
        ASSERT_TRUE(run) << ::testing::PrintToString(said);
        // The test makes no device call between start and finish, so the replay stands at call 0
        // of 1.
        EXPECT_EQ(run->finish(end), 1);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(
            said[0].rfind("the replay differs from the recording: the program ended after call 0, but the "
                          "recording holds 1",
                          0),
            0u)
            << said[0];
    }
}

}  // namespace
}  // namespace kiv::app
