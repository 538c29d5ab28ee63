// The output writer: replacing files in one step, what it refuses, and that a
// failure leaves the old file and no temporary file behind.
#include "platform/output_file.hpp"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kivtool_program_run.hpp"
#include "platform/output_file_os.hpp"
#include "posix_fifo.hpp"

namespace kiv::test {
namespace {

namespace fs = std::filesystem;
using platform::OutputSync;

// Runs each TEST_P body twice, once per OutputSync value, so both ways of writing must keep the
// same promises. A test works in a scratch folder of its own, writes through write(), then
// compares names() with the exact set of entries it expects, which is how a leftover temporary
// file is caught.
class OutputFile : public ::testing::TestWithParam<OutputSync> {
protected:
    OutputFile() : dir("output-file-" + test_name()) {}

    // A parameterized test's name carries its parameter after a slash, as in "SomeTest/ToDisk".
    // The slash would split the folder name into two path levels, so it becomes a dash. The method
    // is static because the constructor calls it to build dir, before the fixture's members exist.
    static std::string test_name() {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        return name;
    }

    fs::path at(const std::string& name) const { return dir.path() / name; }
    // The names in the folder, so a leftover temporary file shows.
    std::set<std::string> names() const {
        // Looks at the top level and does not descend, so tests that write into a subfolder count
        // its entries separately. A set makes the comparison independent of the order in which the
        // directory is read.
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path())) out.insert(e.path().filename().string());
        return out;
    }
    bool write(const fs::path& target, std::string_view bytes, std::string* error = nullptr) {
        return platform::write_output_file(target, bytes, error, GetParam());
    }
#if !defined(_WIN32)
    // Follows links and keeps the set-id and sticky bits beside the nine permission bits. If stat
    // fails, the expectation is recorded and the zeroed struct gives mode 0.
    static unsigned mode_of(const fs::path& p) { struct stat st { };
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return st.st_mode & 07777;
    }
#endif

    ScratchDir dir;
};

INSTANTIATE_TEST_SUITE_P(Sync, OutputFile, ::testing::Values(OutputSync::to_disk, OutputSync::to_system),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // suffixes, and they must differ from each other.
                             return info.param == OutputSync::to_disk ? std::string("ToDisk")
                                                                      : std::string("ToSystem");
                         });

TEST_P(OutputFile, CreatesAndReplacesWithExactBytesAndNothingElseInTheFolder) {
    // The length is given because the first byte is NUL: built from the pointer alone, the string
    // would end there and be empty. The line ends and the bytes above 0x7f would show a text-mode
    // or character conversion.
    const std::string binary("\x00\x01\xff\r\n\x89PNG", 9);
    ASSERT_TRUE(write(at("a.bin"), binary));
    EXPECT_EQ(read_text_file(at("a.bin")), binary);
    ASSERT_TRUE(write(at("a.bin"), "second"));
    EXPECT_EQ(read_text_file(at("a.bin")), "second");
    // Empty content is a valid write: it must leave a file of size 0, not the previous six bytes.
    ASSERT_TRUE(write(at("a.bin"), ""));
    EXPECT_EQ(fs::file_size(at("a.bin")), 0u);
    EXPECT_EQ(names(), (std::set<std::string>{"a.bin"}));
}

TEST_P(OutputFile, ExistingFileKeepsItsPermissionsNewFileGetsTheUsualOnes) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX file modes, owners and the umask; Windows keeps access rights in ACLs";
#else
    // Under the common umask 022 a new file would get 0644, which is none of these three, so a
    // match shows the mode was taken over from the old file.
    for (unsigned mode : {0600u, 0640u, 0755u}) {
        dir.write("keep", "old");
        ASSERT_EQ(::chmod(at("keep").c_str(), mode), 0);
        ASSERT_TRUE(write(at("keep"), "new"));
        EXPECT_EQ(mode_of(at("keep")), mode);
        EXPECT_EQ(read_text_file(at("keep")), "new");
    }
    // The umask can only be read by setting it, so it is changed for a moment and put back at
    // once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    ASSERT_TRUE(write(at("fresh"), "x"));
    // With a umask of 022 this expects 0666 & ~022 = 0644.
    EXPECT_EQ(mode_of(at("fresh")), 0666u & ~mask);
#endif
}

TEST_P(OutputFile, ReadOnlyFileKeepsItsModeAndIsOnlyReplacedByWhoMayWriteIt) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX file modes, owners and the umask; Windows keeps access rights in ACLs";
#else
    dir.write("ro", "old");
    ASSERT_EQ(::chmod(at("ro").c_str(), 0444), 0);
    std::string error;
    // Mode bits do not stop the superuser, so the expected outcome depends on who runs the test.
    // The mode and folder checks after the branches hold for both.
    if (::geteuid() == 0) {
        // The superuser may write any file, so the writer replaces it, still read-only.
        ASSERT_TRUE(write(at("ro"), "new", &error)) << error;
        EXPECT_EQ(read_text_file(at("ro")), "new");
    } else {
        // Renaming a new file over this one would need write permission on the folder alone, which
        // the user has. The refusal therefore has to come from looking at the target's own
        // permissions.
        EXPECT_FALSE(write(at("ro"), "new", &error));
        EXPECT_EQ(error, "cannot write " + at("ro").string() + ": Permission denied");
        EXPECT_EQ(read_text_file(at("ro")), "old");
    }
    EXPECT_EQ(mode_of(at("ro")), 0444u);
    EXPECT_EQ(names(), (std::set<std::string>{"ro"}));
#endif
}

// The superuser may not refuse itself anything, so an ordinary user's refusal
// and a foreign owner's file are tried in a child that gives up its rights.
TEST_P(OutputFile, AsSuperuserAnotherUsersFileStaysTheirsAndAnOrdinaryUserIsRefused) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX file modes, owners and the umask; Windows keeps access rights in ACLs";
#else
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to play two users";
    constexpr uid_t kNobody = 65534;
    // Opens the folder to all users, so that the child's refusal further down comes from the
    // file's mode and not from a folder it may not write to.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    dir.write("theirs", "old");
    ASSERT_EQ(::chown(at("theirs").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(at("theirs").c_str(), 0640), 0);
    // A file the superuser creates belongs to the superuser, so replacing this one has to carry
    // over owner and group as well as the mode.
    ASSERT_TRUE(write(at("theirs"), "new"));
    struct stat st {};
    ASSERT_EQ(::stat(at("theirs").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNobody);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    dir.write("root-only", "old");
    // Others may read but not write, which makes the child's attempt fail on the file itself.
    ASSERT_EQ(::chmod(at("root-only").c_str(), 0644), 0);
    // Giving up superuser rights cannot be undone within the process, so it is done in a child and
    // the test process keeps its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once setuid has dropped the superuser's rights, setgid would be
        // refused. Exit code 2 tells a failed setup from a wrong answer, which is 1.
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
        std::string error;
        // Assertions made here would be recorded in the child's copy of the test state and lost,
        // so the result travels as the exit code. Leaving through _exit also skips destructors and
        // exit handlers, which belong to the parent.
        const bool written = platform::write_output_file(at("root-only"), "new", &error, GetParam());
        const bool said = error == "cannot write " + at("root-only").string() + ": Permission denied";
        ::_exit(!written && said ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so WIFEXITED is asked before the code is
    // compared with 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_text_file(at("root-only")), "old");
    EXPECT_EQ(names(), (std::set<std::string>{"theirs", "root-only"}));
#endif
}

TEST_P(OutputFile, RefusesWhatIsNoRegularFileWithoutTouchingIt) {
#if defined(_WIN32)
    GTEST_SKIP() << "FIFOs and symbolic links are POSIX facilities here (Windows has no FIFOs; its links "
                    "need a privilege)";
#else
    fs::create_directory(at("adir"));
    KIV_MAKE_FIFO_OR_SKIP(at("fifo"));  // opening it for writing would block
    fs::create_symlink("adir", at("link-to-dir"));
    struct Case {
        std::string name;
        std::string reason;
    };
    // The first three are wrong as targets themselves, the links being followed first. "adir/"
    // ends in a slash and so has an empty last component. The last two fail on the parent folder,
    // one absent and one that is no folder.
    std::vector<Case> cases = {
        {"adir", "it is a directory"},
        {"fifo", "it is a FIFO"},
        {"link-to-dir", "it is a directory"},
        {"adir/", "no file name"},
        {"missing/x.png", "the folder " + at("missing").string() + " does not exist"},
        {"fifo/x.png", at("fifo").string() + " is not a folder"},
    };
    // A device node of its own (like /dev/null) when the system lets us make one.
    if (::mknod(at("null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0)
        cases.push_back({"null", "it is a device"});
    // Taken after the optional device node is made, so the comparison at the end holds whether or
    // not mknod was allowed.
    const auto before = names();
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(write(at(c.name), "data", &error)) << c.name;
        EXPECT_EQ(error, "cannot write " + at(c.name).string() + ": " + c.reason);
        // The check made ahead of a write has to refuse the same targets with the same words as
        // the write itself.
        EXPECT_FALSE(platform::check_output_target(at(c.name), &error)) << c.name;
        EXPECT_EQ(error, "cannot write " + at(c.name).string() + ": " + c.reason);
    }
    EXPECT_TRUE(fs::is_directory(at("adir")));
    // Writing to a folder's name must not drop a file inside that folder either.
    EXPECT_TRUE(fs::is_empty(at("adir")));
    EXPECT_TRUE(fs::is_fifo(at("fifo")));
    EXPECT_EQ(names(), before);
#endif
}

TEST_P(OutputFile, FollowsLinksAndReplacesTheFileTheyPointTo) {
#if defined(_WIN32)
    GTEST_SKIP() << "symbolic links need a privilege on Windows";
#else
    fs::create_directory(at("real"));
    dir.write("real/file", "old");
    fs::create_symlink("real/file", at("link"));  // relative to the link's folder
    fs::create_symlink(at("link"), at("link2"));  // a chain, absolute
    fs::create_symlink("real/new", at("dangling"));
    // Resolves link2 to link to real/file. Both links must still be links afterwards: a rename
    // onto the given name would replace the link and leave real/file with its old content.
    ASSERT_TRUE(write(at("link2"), "via two links"));
    EXPECT_TRUE(fs::is_symlink(at("link")));
    EXPECT_TRUE(fs::is_symlink(at("link2")));
    EXPECT_EQ(read_text_file(at("real/file")), "via two links");
    // The link's target does not exist yet, so the write creates real/new and leaves the link in
    // place.
    ASSERT_TRUE(write(at("dangling"), "created"));
    EXPECT_TRUE(fs::is_symlink(at("dangling")));
    EXPECT_EQ(read_text_file(at("real/new")), "created");
    EXPECT_EQ(names(), (std::set<std::string>{"real", "link", "link2", "dangling"}));
    // Just "file" and "new": names() does not look into this folder, where a temporary file for
    // these writes would sit.
    EXPECT_EQ(std::distance(fs::directory_iterator(at("real")), fs::directory_iterator()), 2);

    // Two links that point to each other never reach a file, so following them has to stop with an
    // error.
    fs::create_symlink("loop-b", at("loop-a"));
    fs::create_symlink("loop-a", at("loop-b"));
    std::string error;
    EXPECT_FALSE(write(at("loop-a"), "x", &error));
    EXPECT_EQ(error, "cannot write " + at("loop-a").string() + ": too many levels of symbolic links");
#endif
}

TEST_P(OutputFile, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
#if defined(_WIN32)
    GTEST_SKIP() << "the file size limit (RLIMIT_FSIZE) is a POSIX facility";
#else
    dir.write("state.json", "old content");
    // A file size limit makes the write fail as a full disk would.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Passing the limit raises SIGXFSZ, whose default action ends the process. Ignored, it lets
    // the write call fail with EFBIG, the error under test.
    auto* previous = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Lowers the soft limit alone. The hard limit stays, so an ordinary user can raise the soft
    // one again afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    // 10000 bytes cross the 4096-byte limit partway through. The result is kept and checked after
    // limit and signal handling are restored, because both apply to the whole process, including
    // any file the test runner writes.
    const bool written = write(at("state.json"), std::string(10000, 'x'), &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, "cannot write " + at("state.json").string() + ": File too large");
    EXPECT_EQ(read_text_file(at("state.json")), "old content");
    EXPECT_EQ(names(), (std::set<std::string>{"state.json"}));
#endif
}

// The disk's answers staged through the write probe: short writes are carried
// on, any error fails the write whatever came before it.
TEST_P(OutputFile, ShortWritesAreCarriedOnAndAnErrorFailsTheWholeWrite) {
    struct Case {
        const char* what;
        std::vector<std::size_t> taken;  // per write call, the bytes the disk takes
        int error;                       // then this error (0: the rest is taken)
        const char* reason;
    };
    // In the first case the disk takes 1 + 4095 + 3000 = 7096 bytes, leaving 2904 of the 10000 for
    // the calls after the list. The last case takes nothing and reports no error; the writer must
    // treat that as a full disk instead of trying forever.
    const Case cases[] = {
        {"short writes only", {1, 4095, 3000}, 0, nullptr},
        {"a full disk after a short write", {4096}, ENOSPC, "No space left on device"},
        {"a full disk at once", {}, ENOSPC, "No space left on device"},
        {"a size limit after two short writes", {100, 3996}, EFBIG, "File too large"},
        {"an I/O error", {5000}, EIO, "Input/output error"},
        {"a write that takes nothing", {0}, 0, "No space left on device"},
    };
    const std::string content(10000, 'n');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("state.json", "old content");
        std::size_t call = 0;
        // Answers in place of the disk: the listed amounts first, capped at what was offered, then
        // either the case's error with nothing taken or everything offered.
        platform::output_os::set_write_probe([&](std::size_t offered, int& error) -> std::size_t {
            if (call < c.taken.size()) return std::min(offered, c.taken[call++]);
            error = c.error;
            return c.error ? 0 : offered;
        });
        std::string error;
        const bool written = write(at("state.json"), content, &error);
        // The probe holds references to this pass's call and c, so it has to be removed before
        // they go out of scope.
        platform::output_os::set_write_probe({});
        if (!c.reason) {
            EXPECT_TRUE(written) << error;
            EXPECT_EQ(read_text_file(at("state.json")), content);
        } else {
            EXPECT_FALSE(written);
            EXPECT_EQ(error, "cannot write " + at("state.json").string() + ": " + c.reason);
            EXPECT_EQ(read_text_file(at("state.json")), "old content");
        }
        EXPECT_EQ(names(), (std::set<std::string>{"state.json"}));
    }
}

// A writer killed while it writes leaves the old file and nothing beside it.
TEST_P(OutputFile, AKilledWriterLeavesTheOldFileAndNoTemporaryFile) {
#if defined(_WIN32)
    GTEST_SKIP() << "kills a child process (fork)";
#else
    // At 4096 bytes a call, 10000 bytes need three: 4096, 4096 and 1808. The kill comes before the
    // call's bytes are taken, so the writer dies with 0, 4096 or 8192 bytes accepted.
    for (int kill_at_call : {1, 2, 3}) {
        SCOPED_TRACE(kill_at_call);
        dir.write("state.json", "old content");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int call = 0;
            // Set in the child after the fork, so the parent's writer keeps working without a
            // probe.
            platform::output_os::set_write_probe([&](std::size_t offered, int&) -> std::size_t {
                // SIGKILL cannot be caught, so no cleanup in the writer can run. An unfinished
                // file that already had a name in the folder would still be there when the parent
                // looks.
                if (++call == kill_at_call) ::raise(SIGKILL);
                return std::min<std::size_t>(offered, 4096);
            });
            platform::write_output_file(at("state.json"), std::string(10000, 'n'), nullptr, GetParam());
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Also fails if the child reached its _exit(0), which would mean that the write ended
        // before the chosen call.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(read_text_file(at("state.json")), "old content");
        EXPECT_EQ(names(), (std::set<std::string>{"state.json"}));
    }
#endif
}

TEST_P(OutputFile, WritersAtTheSameTimeNeverMixTheirFiles) {
    // A fixed temporary name lets two writers write into, or rename away, each other's file.
    constexpr int kWriters = 4;
    constexpr int kRounds = 40;
    std::vector<std::string> contents;
    // Lengths run from 20000 to 23000 and each writer has its own letter, so a mixed or cut-off
    // file matches none of the four.
    for (int w = 0; w < kWriters; ++w)
        contents.push_back(std::string(20000 + w * 1000, static_cast<char>('a' + w)));
    // One element per writer, sized before the threads start. Each thread touches its own element,
    // so no lock is needed, and the values are read after the joins.
    std::vector<int> failures(kWriters, 0);
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&, w] {
            for (int r = 0; r < kRounds; ++r)
                if (!write(at("shared"), contents[w])) ++failures[w];
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, std::vector<int>(kWriters, 0));
    // Which writer comes last is open; the file just has to be one writer's content, whole.
    const auto final_content = read_text_file(at("shared"));
    EXPECT_NE(std::find(contents.begin(), contents.end(), final_content), contents.end());
    EXPECT_EQ(names(), (std::set<std::string>{"shared"}));
}

TEST(OutputFileTemp, EveryCallGetsItsOwnHiddenNameBesideTheTarget) {
    ScratchDir dir("output-file-temp");
    dir.write("cam_l.png.tmp", "someone else's");  // the name a fixed scheme would take
    std::set<fs::path> seen;
    // All twenty stay in place until the loop is over, so each new name has to avoid those already
    // taken.
    std::vector<platform::output_os::TempFile> temps(20);
    for (auto& t : temps) {
        std::string why;
        ASSERT_TRUE(platform::output_os::create_temp(dir.path(), "cam_l.png", false, t, why)) << why;
        EXPECT_EQ(t.path.parent_path(), dir.path());
        EXPECT_TRUE(t.path.filename().string().starts_with(".cam_l.png.")) << t.path;
        seen.insert(t.path);
    }
    // The set drops duplicates, so equal sizes mean that no name was given twice.
    EXPECT_EQ(seen.size(), temps.size());
    for (auto& t : temps) platform::output_os::discard(t);
    EXPECT_EQ(read_text_file(dir.path() / "cam_l.png.tmp"), "someone else's");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(SameFile, ComparesFilesNotTheirNames) {
    ScratchDir dir("same-file");
    const fs::path at = dir.path();
    dir.write("a", "x");
    dir.write("b", "x");
    fs::create_directory(at / "sub");
    struct Case {
        fs::path first, second;
        bool same;
    };
    // Covers names that exist and names that do not. For the latter there is no file to compare,
    // so the answer has to come from the folder and the name in it.
    std::vector<Case> cases = {
        {at / "a", at / "a", true},
        {at / "a", at / "sub" / ".." / "a", true},
        {at / "new", at / "." / "new", true},  // nothing holds either name yet
        {at / "sub" / ".." / "new", at / "new", true},
        {at / "a", at / "b", false},  // two files of one content
        {at / "new", at / "other", false},
        {at / "a", at / "a.lock", false},
    };
#if defined(_WIN32)
    cases.push_back({at / "A", at / "a", true});
    cases.push_back({at / "NEW.json", at / "new.json", true});
#else
    fs::create_symlink("a", at / "to-a");
    fs::create_symlink("state.json", at / "to-state");  // dangling: the name it gives
    // Two names of one file with no link to follow from one to the other, so comparing resolved
    // paths would not be enough.
    fs::create_hard_link(at / "b", at / "b-too");
    fs::create_directory_symlink("sub", at / "to-sub");
    cases.push_back({at / "to-a", at / "a", true});
    cases.push_back({at / "to-state", at / "state.json", true});
    cases.push_back({at / "b-too", at / "b", true});
    // Neither x exists; the folder link has to be resolved for the two to match.
    cases.push_back({at / "to-sub" / "x", at / "sub" / "x", true});
    cases.push_back({at / "to-a", at / "b", false});
#endif
    for (const auto& c : cases) {
        // Asked in both orders, since the answer must not depend on which name comes first.
        EXPECT_EQ(platform::same_file(c.first, c.second), c.same) << c.first << " " << c.second;
        EXPECT_EQ(platform::same_file(c.second, c.first), c.same) << c.second << " " << c.first;
    }
}

// What a writer killed after naming its temporary file leaves is found by
// the names the writer gives, a long target's cut one included, beside the
// file a link points to; another target's temporary file stays.
TEST(OutputFileTemp, TheTemporariesAKilledWriterLeftAreRemovedByTheirNames) {
    ScratchDir dir("output-file-left");
    // Common Linux file systems allow 255 bytes in a name. This leaves 25 for what the writer
    // adds, which is why the target's part may be cut.
    const std::string long_name(230, 'l');
    std::vector<std::string> targets = {"state.json"};
#if !defined(_WIN32)
    targets.push_back(long_name);  // a long folder path beside it would pass the system's limit on Windows
#endif
    for (const std::string& target : targets) {
        SCOPED_TRACE(target.size());
        // Chosen to resemble the target: a temporary name for "state.json.bak" also starts with
        // ".state.json.", and 150 letters l are the beginning of 230. Matching on a bare prefix
        // could remove the wrong file.
        const std::string other = target == long_name ? std::string(150, 'l') : std::string("state.json.bak");
        std::vector<platform::output_os::TempFile> left(3);
        for (auto& t : left) {
            std::string why;
            // The first two belong to the target and the last to the other name.
            const std::string name = &t == &left.back() ? other : target;
            ASSERT_TRUE(platform::output_os::create_temp(dir.path(), name, false, t, why)) << why;
            ASSERT_TRUE(platform::output_os::write_all(t, std::vector<std::uint8_t>(10, 'x'), why)) << why;
            ASSERT_TRUE(platform::output_os::close(t, why)) << why;  // named, not yet put in place
            ASSERT_TRUE(fs::exists(t.path));
        }
        dir.write(target, "the file");
        // Must remove the target's two leftovers and spare both the target and the other name's
        // file.
        platform::remove_left_temporaries(dir.path() / target);
        EXPECT_FALSE(fs::exists(left[0].path));
        EXPECT_FALSE(fs::exists(left[1].path));
        EXPECT_TRUE(fs::exists(left[2].path)) << "another target's";
        EXPECT_EQ(read_text_file(dir.path() / target), "the file");
        fs::remove(left[2].path);
    }
#if !defined(_WIN32)
    // Through a link: the writer's temporary files sit beside the file it points to.
    fs::create_directory(dir.path() / "real");
    dir.write("real/state.json", "the file");
    fs::create_symlink("real/state.json", dir.path() / "link.json");
    platform::output_os::TempFile t;
    std::string why;
    ASSERT_TRUE(platform::output_os::create_temp(dir.path() / "real", "state.json", true, t, why)) << why;
    ASSERT_TRUE(platform::output_os::close(t, why)) << why;
    // Given the link's path, the cleanup has to look in real, under the name state.json, not
    // beside the link.
    platform::remove_left_temporaries(dir.path() / "link.json");
    EXPECT_FALSE(fs::exists(t.path));
    EXPECT_EQ(read_text_file(dir.path() / "real/state.json"), "the file");
#endif
}

TEST(OutputFileCheck, AcceptsANewNameOrAWritableFileInAnExistingFolder) {
    ScratchDir dir("output-file-check");
    dir.write("there", "x");
    std::string error;
    EXPECT_TRUE(platform::check_output_target(dir.path() / "new.png", &error)) << error;
    EXPECT_TRUE(platform::check_output_target(dir.path() / "there", &error)) << error;
    // The check answers without creating the file it was asked about.
    EXPECT_FALSE(fs::exists(dir.path() / "new.png"));
}

}  // namespace
}  // namespace kiv::test
