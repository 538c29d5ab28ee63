#pragma once
// FIFOs for the tests that a reader never blocks on one.
//
// KIV_MAKE_FIFO_OR_SKIP(path) makes one at `path`, where the code under test
// looks for its file. Windows has no FIFOs in its file system, so there the
// test is skipped at this point.
//
// TestFifo is one a test hands over by name (an argument, a path to open):
// on Windows a named pipe nobody writes to stands in for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#define KIV_MAKE_FIFO_OR_SKIP(path) GTEST_SKIP() << "FIFOs are a POSIX file type; Windows has none"
#else
#include <sys/stat.h>
#define KIV_MAKE_FIFO_OR_SKIP(path) ASSERT_EQ(::mkfifo((path).c_str(), 0600), 0)
#endif

namespace kiv::test {

class TestFifo {
public:
    // A FIFO `name` in `dir` (the test's working folder); on Windows the pipe
    // \\.\pipe\kiv-NAME-PID, there while this object lives.
    TestFifo([[maybe_unused]] const std::filesystem::path& dir, const std::string& name) {
#if defined(_WIN32)
        name_ = "\\\\.\\pipe\\kiv-" + name + "-" + std::to_string(GetCurrentProcessId());
        path_ = std::filesystem::path(std::wstring(name_.begin(), name_.end()));
        pipe_ = CreateNamedPipeW(path_.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                 PIPE_UNLIMITED_INSTANCES, 0, 0, 0, nullptr);
        EXPECT_NE(pipe_, INVALID_HANDLE_VALUE) << name_;
#else
        name_ = name;
        path_ = dir / name;
        EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0) << path_;
#endif
    }
    ~TestFifo() {
#if defined(_WIN32)
        if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
#endif
    }
    TestFifo(const TestFifo&) = delete;
    TestFifo& operator=(const TestFifo&) = delete;

    // Where it is, to open it.
    const std::filesystem::path& path() const { return path_; }
    // Its name as a program given word() names it: relative to the test's
    // working folder on POSIX systems, the pipe's whole name on Windows.
    const std::string& name() const { return name_; }
    // The name as one shell word, for a command line.
    std::string word() const { return "'" + name_ + "'"; }

private:
    std::string name_;
    std::filesystem::path path_;
#if defined(_WIN32)
    HANDLE pipe_ = INVALID_HANDLE_VALUE;
#endif
};

}  // namespace kiv::test
