// The --sim session of both programs: the state file's lock and the two kinds
// of start failure.
#include "sim_session.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "kivtool_program_run.hpp"
#include "platform/clock.hpp"
#include "platform/file_lock.hpp"
#include "posix_fifo.hpp"

#if defined(_WIN32)
#include "platform/windows_text.hpp"
#endif

namespace kiv::app {
namespace {

// Checks how a simulator session takes, waits for and releases the lock beside its state file, and
// how it reports a start that fails. SimSession::start takes the lock named after the state file
// plus ".lock", clears leftover save copies and loads the state; on failure it returns null and
// fills SimStartError with a source and a text. The fixture puts a virtual clock in place, so lock
// waits are counted rather than lived through. The FileLockTest cases call FileLock::acquire
// directly, to show which kinds of lock file it refuses.
class SimSessionTest : public ::testing::Test {
protected:
    test::ScratchDir dir{std::string("session-") +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name()};
    // Just a path: no file is there until a session saves. It is built from dir, so it must stay
    // declared after it.
    std::filesystem::path state = dir.path() / "bench.json";
    platform::VirtualClock clock;
    // Declared after the clock it refers to, so it is destroyed first and the virtual clock is
    // never in use after its end.
    platform::ScopedClock use_clock{clock};
};

TEST_F(SimSessionTest, ASecondSessionWaitsForTheLockABoundedTimeAndNamesIt) {
    SimStartError error;
    // Keeps the lock for as long as the object lives, so it has to stay in scope during the second
    // start.
    auto first = SimSession::start({}, state, &error);
    ASSERT_TRUE(first) << error.text;

    // The waiter is told at once which lock it waits for and who holds it (here: this process).
    std::vector<std::string> told;
    auto second = SimSession::start({}, state, &error, 2000,
                                    [&](const std::filesystem::path& lock, const std::string& holder) {
                                        told.push_back(lock.string() + " " + holder);
                                    });
    EXPECT_EQ(second, nullptr);
    const std::string pid = std::to_string(test::process_id());
    // One entry means that the callback ran once for the whole wait, not at every poll.
    EXPECT_EQ(told, std::vector<std::string>{state.string() + ".lock " + pid});
    EXPECT_EQ(error.source, SimStartError::Source::state_file);
    EXPECT_EQ(error.text, "cannot use the state file " + state.string() + ": another program (process " +
                              pid + ") holds the lock " + state.string() + ".lock (waited 2.0 s)");
    EXPECT_EQ(clock.total_slept_ms(), 2000u);
    // The wait is made of equal sleeps of kPollMs. Together with the total above this holds only
    // while kPollMs divides 2000.
    EXPECT_EQ(clock.sleep_count(platform::FileLock::kPollMs), 2000u / platform::FileLock::kPollMs);

    // Saved and ended, the first session's lock is free again.
    ASSERT_TRUE(first->save(&error.text)) << error.text;
    // Destroying the session is what gives the lock back, so this has to happen before the next
    // start.
    first.reset();
    // The clock counts over the whole test, so the 2000 ms already slept are taken as the
    // baseline.
    const auto slept = clock.total_slept_ms();
    second = SimSession::start({}, state, &error, 2000);
    EXPECT_TRUE(second) << error.text;
    // No further sleep: a free lock is taken at the first try, without a poll.
    EXPECT_EQ(clock.total_slept_ms(), slept);
}

// A program killed between naming its save's temporary copy and putting it in
// place leaves the copy beside the state file: the next session removes it,
// and nothing else.
TEST_F(SimSessionTest, ASavesLeftoverCopyIsRemovedByTheNextSession) {
    // The pattern is a dot, the state file's name, a dot, six letters or digits, and ".tmp".
    const std::vector<std::string> left = {".bench.json.Ab12Cd.tmp", ".bench.json.zzzzzz.tmp"};
    // Each name misses that pattern in one way: five characters instead of six, something after
    // ".tmp", another file's name, no leading dot, a hyphen among the six, and a longer file name.
    // A looser match would delete files that are not the session's.
    const std::vector<std::string> kept = {".bench.json.Ab12C.tmp",  ".bench.json.Ab12Cd.tmp.keep",
                                           ".other.json.Ab12Cd.tmp", "bench.json.Ab12Cd.tmp",
                                           ".bench.json.Ab-2Cd.tmp", ".bench.jsonx.Ab12Cd.tmp"};
    for (const auto& name : left) dir.write(name, R"({"devices": []})");
    for (const auto& name : kept) dir.write(name, "x");
    // "Folder" has six letters, so the name does fit the pattern; it must survive because it is a
    // directory.
    std::filesystem::create_directory(dir.path() / ".bench.json.Folder.tmp");

    SimStartError error;
    auto session = SimSession::start({}, state, &error);
    ASSERT_TRUE(session) << error.text;
    for (const auto& name : left) EXPECT_FALSE(std::filesystem::exists(dir.path() / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(dir.path() / name)) << name;
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / ".bench.json.Folder.tmp"));
    // Its own save leaves nothing behind either.
    ASSERT_TRUE(session->save(&error.text)) << error.text;
    std::set<std::string> expected(kept.begin(), kept.end());
    // The lock file is expected too, as the session is still alive when the directory is listed.
    expected.insert({"bench.json", "bench.json.lock", ".bench.json.Folder.tmp"});
    // A set, because directory_iterator gives the entries in no specified order.
    std::set<std::string> there;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        there.insert(e.path().filename().string());
    // Comparing the whole directory catches a leftover copy under any name, which checking single
    // names could not.
    EXPECT_EQ(there, expected);
}

TEST_F(SimSessionTest, ScenarioFailuresAndStateFileFailuresAreToldApart) {
    std::filesystem::create_directory(dir.path() / "folder");
    const test::TestFifo pipe(dir.path(), "pipe");
    const auto fifo = pipe.path();
    struct Case {
        std::filesystem::path scenario, state;
        SimStartError::Source source;
        std::string text;
    };
#if defined(_WIN32)
    // The state file's lock file is named after it: beside a named pipe, another pipe's name.
    const std::string fifo_state = "cannot use the state file " + fifo.string() + ": the lock file " +
                                   fifo.string() + ".lock is not a regular file";
    const std::string no_folder = platform::windows::error_line(ERROR_PATH_NOT_FOUND);
#else
    // Here the lock is an ordinary file beside the FIFO and can be taken, so the failure comes one
    // step later, from loading the state.
    const std::string fifo_state =
        "cannot load the simulator state: cannot read " + fifo.string() + ": it is a FIFO";
    const std::string no_folder = "No such file or directory";
#endif
    const Case cases[] = {
        {fifo,
         {},
         SimStartError::Source::scenario,
         "cannot use the scenario file: cannot read " + fifo.string() + ": it is a FIFO"},
        {{}, fifo, SimStartError::Source::state_file, fifo_state},
        // The lock file cannot be made where the state file would go.
        {{},
         dir.path() / "none" / "state.json",
         SimStartError::Source::state_file,
         "cannot use the state file " + (dir.path() / "none" / "state.json").string() +
             ": cannot open the lock file " + (dir.path() / "none" / "state.json.lock").string() + ": " +
             no_folder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SimStartError error;
        EXPECT_EQ(SimSession::start(c.scenario, c.state, &error), nullptr);
        // The source is what lets a caller tell the two kinds apart without reading the text; the
        // consoles' tests expect exit status 2 for a scenario and 1 for a state file.
        EXPECT_EQ(error.source, c.source);
        EXPECT_EQ(error.text, c.text);
    }
}

TEST(FileLockTest, ALockFileThatIsNotARegularFileIsRefused) {
    test::ScratchDir dir("file-lock");
    const test::TestFifo lock(dir.path(), "fifo.lock");
    const auto fifo = lock.path();
    std::string error;
    EXPECT_EQ(platform::FileLock::acquire(fifo, 0, &error), nullptr);
    EXPECT_EQ(error, "the lock file " + fifo.string() + " is not a regular file");
    // A directory is refused at the open, with a reason in the system's words after the colon, so
    // just the beginning is compared.
    EXPECT_EQ(platform::FileLock::acquire(dir.path(), 0, &error), nullptr);
    EXPECT_EQ(error.rfind("cannot open the lock file " + dir.path().string() + ": ", 0), 0u) << error;
}

TEST(FileLockTest, ALockFileThatIsALinkIsRefusedAndNothingIsWrittenThroughIt) {
    namespace fs = std::filesystem;
    test::ScratchDir dir("file-lock-links");
    const fs::path state = dir.write("s.json", "{\"devices\": []}");
    const fs::path notes = dir.write("n.txt", "the operator's notes");
    struct Case {
        fs::path lock;
        fs::path target;  // what a write through it would change, and must not
        std::string kind;
    };
    std::vector<Case> cases;
    // A hard link looks like any regular file; its link count of 2 is what gives it away. It is
    // made outside the condition below because this case runs on Windows as well.
    fs::create_hard_link(notes, dir.path() / "hard.lock");
    cases.push_back({dir.path() / "hard.lock", notes, "a hard link (the file has 2 names)"});
#if !defined(_WIN32)
    // The targets are relative, and a symbolic link resolves them from its own directory, so they
    // mean the files in dir wherever the test runs.
    fs::create_symlink("s.json", dir.path() / "s.json.lock");
    fs::create_symlink("n.txt", dir.path() / "n.lock");
    // Its target does not exist: opening the link with creation allowed would make made.txt.
    fs::create_symlink("made.txt", dir.path() / "dangling.lock");
    cases.push_back({dir.path() / "s.json.lock", state, "a symbolic link"});
    cases.push_back({dir.path() / "n.lock", notes, "a symbolic link"});
    cases.push_back({dir.path() / "dangling.lock", dir.path() / "made.txt", "a symbolic link"});
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lock.string());
        // A missing target counts as empty text, so the dangling link goes through the same
        // comparison as the others.
        const std::string before = fs::exists(c.target) ? test::read_text_file(c.target) : "";
        std::string error;
        EXPECT_EQ(platform::FileLock::acquire(c.lock, 0, &error), nullptr);
        EXPECT_EQ(error,
                  "the lock file " + c.lock.string() + " is " + c.kind +
                      ", which the lock would write through into another file; remove it and run again");
        EXPECT_EQ(fs::exists(c.target) ? test::read_text_file(c.target) : "", before);
    }
    // Needed beside the comparison in the loop, where a made.txt created empty would read the same
    // as a missing one.
    EXPECT_FALSE(fs::exists(dir.path() / "made.txt"));
    // A state file whose lock is a link to it is neither loaded nor saved over.
#if !defined(_WIN32)
    SimStartError start_error;
    // The lock this start needs is s.json.lock, which was made above as a link to the state file
    // itself.
    EXPECT_EQ(SimSession::start({}, state, &start_error), nullptr);
    EXPECT_EQ(start_error.source, SimStartError::Source::state_file);
    // Had the holder's details been written through the link, they would have replaced or changed
    // this text.
    EXPECT_EQ(test::read_text_file(state), "{\"devices\": []}");
#endif
}

}  // namespace
}  // namespace kiv::app
