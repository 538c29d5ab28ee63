// Who a lock file names as its holder: only a process id as the program
// writes it, of a process that runs; anything else is "another program".
#include <gtest/gtest.h>

#include <string>

#include "kivtool_program_run.hpp"
#include "platform/clock.hpp"
#include "platform/file_lock.hpp"
#include "platform/file_lock_system.hpp"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace kiv::platform {
namespace {

TEST(LockHolderTest, OnlyARunningProcessAsTheProgramWritesItIsNamed) {
    const std::string self = std::to_string(test::process_id());
    struct Case {
        std::string text;  // the lock file from its second byte on
        std::string holder;
    };
    const Case cases[] = {
        {self + "\n", self},
        {"", ""},
        {"\n", ""},
        {"1\n", ""},                        // the system's own, never a holder we wrote
        {std::string(31, '7') + "\n", ""},  // another program's number
        {"4294967296\n", ""},               // beyond any process id
        {"2147483646\n", ""},               // no such process
        {"0" + self + "\n", ""},            // not as written
        {self, ""},                         // no line end: not as written
        {self + "\n" + self + "\n", ""},    // more behind it
        {self + " holds it\n", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(lock_holder_digits(c.text), c.holder) << c.text;
}

#if !defined(_WIN32)
// Another program holds the lock, and the file names a process that is not
// the holder (here init's id, as a foreign lock file might): no process is named.
TEST(LockHolderTest, ALockHeldByAnotherProgramNamesNoProcess) {
    test::ScratchDir dir{"lock-holder"};
    const auto lock = dir.write("state.json.lock", " 1\n");
    const int other = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    VirtualClock clock;
    const ScopedClock use_clock(clock);
    std::string error;
    std::string told = "not told";
    EXPECT_EQ(FileLock::acquire(lock, 100, &error, [&](const std::string& holder) { told = holder; }),
              nullptr);
    ::close(other);
    EXPECT_EQ(told, "");
    EXPECT_EQ(error.rfind("another program holds the lock ", 0), 0u) << error;
}
#endif

}  // namespace
}  // namespace kiv::platform
