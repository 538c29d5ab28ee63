// kivconsole end to end: the unattended start-up on the simulated module,
// without a display.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "hid/transport.hpp"
#include "kivtool_program_run.hpp"
#include "platform/file_lock.hpp"

namespace kiv {
namespace {

// Runs the built program as a separate process in a scratch directory and judges it from outside,
// by exit status, stdout, stderr and the files it leaves. Stdout carries the memo's text, and
// status 2 stands for a refused command line. Files tie the runs of one test together: a scenario
// is written before the run that names it, and a recording made by one run is replayed by the
// next.
class KivconsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in `SetUp` keeps the test body from running, so a build without the GUI reports
        // skipped tests, not failed ones.
        if (!test::program_built("kivconsole")) GTEST_SKIP() << "kivconsole not built (KIV_BUILD_GUI=OFF)";
    }
    // Named after the running test, so that the tests of this fixture do not find each other's
    // files.
    test::ScratchDir dir{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    const std::string offscreen = "QT_QPA_PLATFORM=offscreen ";
};

TEST_F(KivconsoleTest, UnattendedResetSucceedsAndTheProgramEnds) {
    // The 30 is the time limit in seconds. A program that did not end after its unattended run
    // would hit it.
    auto r = test::run_program(dir, "kivconsole", "--sim", 30, offscreen);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(r.out.ends_with("Touch Stat: Enable\n")) << r.out;
    EXPECT_NE(r.out.find("Wait the device reset."), std::string::npos) << r.out;
}

TEST_F(KivconsoleTest, WithoutAModuleTheProgramLingersUntilStoppedAndThenSavesTheState) {
    dir.write("none.json", R"({"devices": []})");
    char line[64];
    std::snprintf(line, sizeof line, "Fail to open the HID device (0x%04x:0x3008)\n", kModuleVendorId);
    auto r = test::run_until_output(dir, "kivconsole", "--sim=none.json --sim-state state.json",
                                    "Fail to open", 30, offscreen);
    EXPECT_EQ(r.status, 124) << "the program ended by itself\n" << r.out << r.err;
    EXPECT_EQ(r.out, line);
#if !defined(_WIN32)
    // Stopped from outside (SIGTERM), it still ends like a closed window. (The
    // Windows launcher can only terminate it, which leaves it no moment to save.)
    EXPECT_NE(test::read_text_file(dir.path() / "state.json").find("devices"), std::string::npos);
#endif
}

#if !defined(_WIN32)
// Runs the unattended console on `scenario` with a state file and stops it
// with `signal` as soon as it takes the signal (before its Reset, which comes
// three seconds after start), or once its stderr holds `wait_for`.
test::ProgramRun stop_console(const test::ScratchDir& dir, const std::string& scenario,
                              const std::string& signal, const std::string& wait_for = "") {
    const auto out = dir.path() / "stdout.txt";
    const auto err = dir.path() / "stderr.txt";
    const auto status = dir.path() / "status.txt";
    // Bit 14 of the caught signals' mask: SIGTERM (15), which the program catches with SIGINT.
    const std::string ready = wait_for.empty()
                                  ? "m=$(awk '/^SigCgt/{print $2}' /proc/$pid/status 2>/dev/null); "
                                    "[ -n \"$m\" ] && [ $(( 0x$m >> 14 & 1 )) = 1 ] && break; "
                                  : "grep -qF -- '" + wait_for + "' '" + err.string() + "' && break; ";
    const std::string script =
        "cd '" + dir.path().string() + "' && '" + test::program_file("kivconsole") +
        "' -v --sim=" + scenario + " --sim-state state.json </dev/null >'" + out.string() + "' 2>'" +
        err.string() + "' & pid=$!; for i in $(seq 300); do " + ready +
        "kill -0 $pid 2>/dev/null || break; sleep 0.1; done; kill -" + signal +
        " $pid; for i in $(seq 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; "
        "done; if kill -0 $pid 2>/dev/null; then kill -KILL $pid; wait $pid; echo 124; "
        "else wait $pid; echo $?; fi >'" +
        status.string() + "'";
    return test::run_script(script, out, err, status);
}
#endif

// Unattended, 0 says that the Reset succeeded: a stop before the Reset ends
// the program as a signal ends a command (130, 143), a failed Reset with 1
// however the lingering program is then stopped; the state is saved either way.
TEST_F(KivconsoleTest, AStopOrAFailedResetIsNoSuccess) {
#if defined(_WIN32)
    GTEST_SKIP() << "the Qt console is not built for Windows";
#else
    dir.write("one.json", R"({"devices": [{}]})");
    dir.write("gone.json",
              R"({"virtual_time": true, "devices": [{"faults": {"never_return_after_reset": true}}]})");
    struct Case {
        const char* scenario;
        const char* signal;
        const char* wait_for;  // on stderr before the signal; empty: the Reset has not run
        int status;
        const char* out;
    };
    for (const Case& c : {Case{"one.json", "TERM", "", 143, ""}, Case{"one.json", "INT", "", 130, ""},
                          Case{"gone.json", "TERM", " Failed.", 1, "Fail to reset dev.\n"}}) {
        SCOPED_TRACE(std::string(c.scenario) + " " + c.signal);
        std::filesystem::remove(dir.path() / "state.json");
        auto r = stop_console(dir, c.scenario, c.signal, c.wait_for);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_TRUE(r.out.ends_with(c.out)) << r.out;
        EXPECT_NE(test::read_text_file(dir.path() / "state.json").find("devices"), std::string::npos);
    }
#endif
}

// Another program holds the state file: the console says that it waits, and
// a SIGTERM ends the wait at once, with nothing loaded and nothing saved.
TEST_F(KivconsoleTest, TheWaitForAHeldStateFileIsSaidAndEndsOnSigterm) {
#if defined(_WIN32)
    GTEST_SKIP() << "the Windows console is a window program: no console signal reaches it";
#endif
    std::string error;
    const auto lock = platform::FileLock::acquire(dir.path() / "state.json.lock", 0, &error);
    ASSERT_TRUE(lock) << error;
    auto r = test::run_and_signal(dir, "kivconsole", "--sim-state state.json",
                                  "kivconsole: waiting up to 30 s", "TERM", 1);
    EXPECT_EQ(r.status, test::kExitAfterTerm) << r.err;
    EXPECT_LT(r.seconds, 20) << "it waited on";
    EXPECT_NE(r.err.find("kivconsole: waiting up to 30 s for state.json.lock, which process " +
                         std::to_string(test::process_id()) + " holds.\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "state.json"));
}

TEST_F(KivconsoleTest, VerboseAndLogFileGetEveryMessageEvenOnesTheMemoOverwrites) {
    // The module comes back as 093a:8002: the memo shows that line only until the next message.
    dir.write("other-id.json",
              R"({"devices": [{"faults": {"return_as": {"vendor": "0x093a", "product": "0x8002"}}}]})");
    auto r = test::run_program(dir, "kivconsole", "-v --log run.log --sim=other-id.json", 30, offscreen);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::string log = test::read_text_file(dir.path() / "run.log");
#if defined(_WIN32)
    // The log file ends its lines as the system's text files do: CR LF, each.
    for (std::size_t at = log.find('\r'); at != std::string::npos; at = log.find('\r', at + 1))
        EXPECT_EQ(log.substr(at, 2), "\r\n") << log;
    // With the carriage returns checked and removed, the comparisons below hold for the same text
    // on each system.
    std::erase(log, '\r');
#endif
    for (const std::string& text : {r.err, log}) {
        EXPECT_NE(text.find("Wait the device reset."), std::string::npos) << text;
        // The line breaks at both ends of the searched text make it a complete line: the message
        // has to start on its own line and end right after "done.".
        EXPECT_NE(text.find("\n -> Open new device: 093a:8002 ... done.\n"), std::string::npos) << text;
        EXPECT_EQ(text.find('\r'), std::string::npos);
    }
    // The end of stderr has to equal the whole log, so a message missing from one of the two, or
    // in another order, fails here.
    EXPECT_TRUE(r.err.ends_with(log)) << "stderr may start with Qt's own notes\n" << r.err;
}

TEST_F(KivconsoleTest, UnwritableLogFileIsAUsageError) {
    // The folder is never created, so the log cannot be opened.
    auto r = test::run_program(dir, "kivconsole", "--log no-such-dir/run.log --sim", 30, offscreen);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("no-such-dir/run.log"), std::string::npos) << r.err;
}

TEST_F(KivconsoleTest, OptionsTakeTheFormsOfKivtool) {
    auto help = test::run_program(dir, "kivconsole", "--help", 30, offscreen);
    EXPECT_EQ(help.status, 0) << help.err;
    for (const char* option : {"--service", "--sim <SCENARIO>", "--sim-state <FILE>", "--verbose",
                               "--log <FILE>", "--record <FILE>", "--replay <FILE>", "--version", "--help"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option << "\n" << help.out;
    auto version = test::run_program(dir, "kivconsole", "--version", 30, offscreen);
    EXPECT_EQ(version.status, 0);
    // Only the start is compared, so that a new version number does not break the test.
    EXPECT_TRUE(version.out.starts_with("kivconsole ")) << version.out;

    // The scenario as the next word, as after "=", or none at all.
    dir.write("one.json", R"({"virtual_time": true})");
    // In the last form the next word starts with a dash, so it is read as the verbose option and
    // not as a scenario file called "-v"; the run then uses the default module.
    for (const char* args : {"--sim one.json", "--sim=one.json", "--sim -v"}) {
        auto r = test::run_program(dir, "kivconsole", args, 30, offscreen);
        EXPECT_EQ(r.status, 0) << args << "\n" << r.err;
        EXPECT_TRUE(r.out.ends_with("Touch Stat: Enable\n")) << args << "\n" << r.out;
    }
    // Starts with the letters of `--sim` but must not be taken for it with "ulate" as its value.
    auto wrong = test::run_program(dir, "kivconsole", "--simulate", 30, offscreen);
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("Unknown option 'simulate'"), std::string::npos) << wrong.err;
}

// An empty scenario or state file name is not the default module in disguise.
TEST_F(KivconsoleTest, EmptySimValuesAreUsageErrors) {
    struct Case {
        const char* args;
        const char* message;
    };
    // The quotes pass an empty word as the value, which must be refused just like nothing after
    // "=". The last case also shows that a single dash is accepted before a long name.
    for (const Case& c : {Case{"--sim=", "kivconsole: --sim= names no scenario file"},
                          Case{"--sim ''", "kivconsole: --sim= names no scenario file"},
                          Case{"--sim-state=", "kivconsole: --sim-state needs the name of a state file."},
                          Case{"-sim-state ''", "kivconsole: --sim-state needs the name of a state file."}}) {
        auto r = test::run_program(dir, "kivconsole", c.args, 30, offscreen);
        EXPECT_EQ(r.status, 2) << c.args << "\n" << r.out << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
    }
}

// A recorded unattended run replays without a module: the same memo, the same exit status.
TEST_F(KivconsoleTest, AReplayOfARecordedRunShowsTheSameMemoAndStatus) {
    auto recorded = test::run_program(dir, "kivconsole", "--sim --record run.jsonl", 30, offscreen);
    // Stops the test here on failure, since the replay needs the finished recording.
    ASSERT_EQ(recorded.status, 0) << recorded.out << recorded.err;
    EXPECT_TRUE(recorded.out.ends_with("Touch Stat: Enable\n")) << recorded.out;
    EXPECT_TRUE(test::read_text_file(dir.path() / "run.jsonl")
                    .starts_with(R"({"format":"kiv-hid-traffic","simulated":true,)"));

    // No `--sim` here: the recording alone has to supply the module's answers.
    auto replayed = test::run_program(dir, "kivconsole", "--replay run.jsonl", 30, offscreen);
    EXPECT_EQ(replayed.status, recorded.status) << replayed.err;
    EXPECT_EQ(replayed.out, recorded.out);
}

TEST_F(KivconsoleTest, RecordAndReplayRefuseWhatKivtoolRefuses) {
    struct Case {
        const char* args;
        const char* says;
    };
    // No run.jsonl exists in this test's folder, yet the first two cases expect the message about
    // the clash, so that must be reported whether or not the file can be read. The last two texts
    // stop before the part that depends on the path or the system's reason.
    for (const Case& c :
         {Case{"--sim --replay run.jsonl", "kivconsole: --sim excludes --replay\n"},
          Case{"--record a.jsonl --replay run.jsonl", "kivconsole: --record excludes --replay\n"},
          Case{"--replay missing.jsonl", "kivconsole: cannot read the recording: "},
          Case{"--sim --record no-such-dir/run.jsonl", "kivconsole: cannot write the recording "}}) {
        auto r = test::run_program(dir, "kivconsole", c.args, 30, offscreen);
        EXPECT_EQ(r.status, 2) << c.args << "\n" << r.out << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
    }
}

}  // namespace
}  // namespace kiv
