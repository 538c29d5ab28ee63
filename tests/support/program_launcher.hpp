#pragma once
// Starting a built program without a shell, for the end-to-end tests on
// Windows (kivtool_program_run.hpp uses it there): the arguments given as
// shell words are passed as a Windows command line, standard input is NUL,
// standard output and error go to files, and the program runs in a job
// object, so that a time limit ends it together with anything it started.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kiv::test {

// `text` split into words as a POSIX shell splits a simple command: blanks
// separate words, '...' and "..." quote, a backslash escapes the next
// character (outside single quotes). False when a quote is not closed.
// Without `backslash_escapes` a backslash is a character like any other, as
// in the Windows paths a test takes from a program's output.
bool split_shell_words(const std::string& text, std::vector<std::string>& words,
                       bool backslash_escapes = true);

// The words as one Windows command line that the C runtime and
// CommandLineToArgvW split back into the same words.
std::string windows_command_line(const std::vector<std::string>& words);

#if defined(_WIN32)

// One started program. Destroying it ends the program if it still runs.
class LaunchedProgram {
public:
    struct Setup {
        std::filesystem::path program;                         // the executable
        std::vector<std::string> args;                         // UTF-8
        std::filesystem::path dir;                             // its working folder
        std::vector<std::pair<std::string, std::string>> env;  // set in (added to) its environment
        std::filesystem::path out;                             // receives standard output
        std::filesystem::path err;                             // receives standard error
    };

    LaunchedProgram() = default;
    ~LaunchedProgram();
    LaunchedProgram(const LaunchedProgram&) = delete;
    LaunchedProgram& operator=(const LaunchedProgram&) = delete;

    // False and a reason when the program cannot be started.
    bool start(const Setup& setup, std::string& error);
    // Waits up to `ms` milliseconds for the program to end: its exit status, or
    // -1 while it still runs.
    int wait(int ms);
    // Ends the program and everything it started; wait() gives `status` then.
    void stop(int status);

private:
    void* process_ = nullptr;
    void* job_ = nullptr;
};

// Whether this process has a console, which Ctrl+C travels through.
bool has_console();
// Sends Ctrl+C to every program on this process's console, this one excepted:
// Windows's stand-in for a signal (`signal`, "INT" or "TERM") from outside.
bool send_console_break(const std::string& signal);

#endif

}  // namespace kiv::test
