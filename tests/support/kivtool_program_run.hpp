#pragma once
// Runs one of the built programs (build/bin) in a scratch directory and
// collects its exit status, standard output and standard error: the front
// ends' end-to-end tests. On Linux and macOS through a POSIX shell; on
// Windows through the launcher beside this file (program_launcher.hpp), with
// the arguments still written as shell words.
#if defined(_WIN32)
#include <process.h>

#include <thread>

#include "program_launcher.hpp"
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kiv::test {

// Why the programs cannot be run by these helpers here, or nothing (they can
// be everywhere now; kept for the tests that ask).
inline std::string program_runs_unavailable() { return {}; }

inline int process_id() {
#if defined(_WIN32)
    return ::_getpid();
#else
    return static_cast<int>(::getpid());
#endif
}

// In a test or its SetUp: skips the test where the programs cannot be run.
#define KIV_SKIP_WITHOUT_PROGRAM_RUNS()                                                      \
    do {                                                                                     \
        if (const std::string why_ = ::kiv::test::program_runs_unavailable(); !why_.empty()) \
            GTEST_SKIP() << why_;                                                            \
    } while (0)

// Why run_and_signal cannot reach a program here, or nothing. On Windows
// Ctrl+C and Ctrl+Break travel through the console the program shares with
// this one, and Wine gives a program started without a terminal none.
inline std::string program_signals_unavailable() {
#if defined(_WIN32)
    if (!has_console())
        return "Ctrl+C reaches a program through its console, and this test program has none "
               "(run it in a console or a terminal)";
#endif
    return {};
}

#define KIV_SKIP_WITHOUT_PROGRAM_SIGNALS()                                                      \
    do {                                                                                        \
        if (const std::string why_ = ::kiv::test::program_signals_unavailable(); !why_.empty()) \
            GTEST_SKIP() << why_;                                                               \
    } while (0)

// The exit status after run_and_signal's "TERM": 128 + SIGTERM, or on
// Windows, where both stops reach the program as Ctrl+C, 128 + SIGINT.
#if defined(_WIN32)
inline constexpr int kExitAfterTerm = 128 + 2;
#else
inline constexpr int kExitAfterTerm = 128 + 15;
#endif

struct ProgramRun {
    int status = -1;  // the exit status; 124 when the time limit had to stop the program
    std::string out;
    std::string err;
    double seconds = 0;
};

inline std::string read_text_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh directory per test, removed afterwards.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& name)
        : path_(std::filesystem::temp_directory_path() /
                ("kiv-" + name + "-" + std::to_string(process_id()))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path write(const std::string& name, const std::string& text) const {
        std::ofstream(path_ / name, std::ios::binary) << text;
        return path_ / name;
    }

private:
    std::filesystem::path path_;
};

// Runs a POSIX shell script that leaves the program's output in `out` and `err` and
// its exit status in `status`, and reads them back.
inline ProgramRun run_script(const std::string& script, const std::filesystem::path& out,
                             const std::filesystem::path& err, const std::filesystem::path& status) {
    const auto start = std::chrono::steady_clock::now();
    std::system(script.c_str());
    ProgramRun r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.status = std::atoi(read_text_file(status).c_str());
    r.out = read_text_file(out);
    r.err = read_text_file(err);
    return r;
}

// Runs `program` (a name in KIV_BIN_DIR, or a whole path; on Windows without
// ".exe") with `args` (shell words; on Windows a backslash is no escape) in `dir`,
// stopped after `limit_s` seconds; `env` holds NAME=value words set in its
// environment ("A=b "). Standard output and error come with the system's
// line ends made "\n", as the POSIX run has them.
inline ProgramRun run_program(const ScratchDir& dir, const std::string& program, const std::string& args,
                              int limit_s = 30, const std::string& env = "");

// Runs the executable `exe` (a whole path) with `args`, each one argument,
// in `dir`; otherwise like run_program.
inline ProgramRun run_executable(const ScratchDir& dir, const std::filesystem::path& exe,
                                 const std::vector<std::string>& args, int limit_s = 30);

// Like run_program, but waits until the program's standard output holds
// `expected` (at most `limit_s` seconds), gives it one more second to end by
// itself, then stops it. `status` is 124 when it was still running.
inline ProgramRun run_until_output(const ScratchDir& dir, const std::string& program, const std::string& args,
                                   const std::string& expected, int limit_s = 30,
                                   const std::string& env = "");

// Like run_program, but waits until the program's standard error holds
// `expected` (at most `limit_s` seconds), then sends it `signal` ("INT" or
// "TERM") `count` times, a tenth of a second apart, and waits until it ends
// (at most `limit_s` seconds more; then it is killed and `status` is 124).
// On Windows either is Ctrl+C, sent through the console (see
// KIV_SKIP_WITHOUT_PROGRAM_SIGNALS).
inline ProgramRun run_and_signal(const ScratchDir& dir, const std::string& program, const std::string& args,
                                 const std::string& expected, const std::string& signal, int count,
                                 int limit_s = 30);

#if defined(_WIN32)

namespace program_run_detail {

// A program's text output as the tests compare it: the C runtime ends lines with "\r\n" on Windows.
inline std::string output_text(const std::filesystem::path& p) {
    std::string text = read_text_file(p);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

inline bool holds(const std::filesystem::path& p, const std::string& expected) {
    return read_text_file(p).find(expected) != std::string::npos;
}

// Starts `setup.program` in `dir` with its output in stdout.txt and stderr.txt
// there; false with r.err saying why.
inline bool launch(LaunchedProgram& launched, ProgramRun& r, const ScratchDir& dir,
                   LaunchedProgram::Setup setup) {
    setup.dir = dir.path();
    setup.out = dir.path() / "stdout.txt";
    setup.err = dir.path() / "stderr.txt";
    std::string error;
    if (!launched.start(setup, error)) {
        r.err = error;
        return false;
    }
    return true;
}

// Starts the program as run_program describes; false with r.err saying why.
inline bool launch(LaunchedProgram& launched, ProgramRun& r, const ScratchDir& dir,
                   const std::string& program, const std::string& args, const std::string& env) {
    LaunchedProgram::Setup setup;
    // A whole path stays as it is.
    setup.program = std::filesystem::path(KIV_BIN_DIR) / (program + ".exe");
    std::vector<std::string> env_words;
    // Windows paths keep their backslashes.
    if (!split_shell_words(args, setup.args, false) || !split_shell_words(env, env_words, false)) {
        r.err = "unbalanced quotes in: " + env + args;
        return false;
    }
    for (const std::string& word : env_words) {
        const std::size_t eq = word.find('=');
        if (eq == 0 || eq == std::string::npos ||
            word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") < eq) {
            r.err = "only NAME=value words can be set before a program here, not shell code: " + env;
            return false;
        }
        setup.env.emplace_back(word.substr(0, eq), word.substr(eq + 1));
    }
    return launch(launched, r, dir, std::move(setup));
}

// Waits up to `limit_s` seconds for `launched` to end, else stops it (124), and collects its output.
inline void finish(LaunchedProgram& launched, ProgramRun& r, const ScratchDir& dir, int limit_s,
                   std::chrono::steady_clock::time_point start) {
    r.status = launched.wait(limit_s * 1000);
    if (r.status == -1) {
        launched.stop(124);
        r.status = 124;
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.out = output_text(dir.path() / "stdout.txt");
    r.err = output_text(dir.path() / "stderr.txt");
}

// Waits up to `limit_s` seconds until `file` holds `expected` or the program has ended.
inline void wait_for_text(LaunchedProgram& launched, const std::filesystem::path& file,
                          const std::string& expected, int limit_s) {
    for (int i = 0; i < limit_s * 10 && !holds(file, expected) && launched.wait(0) == -1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

}  // namespace program_run_detail

inline ProgramRun run_program(const ScratchDir& dir, const std::string& program, const std::string& args,
                              int limit_s, const std::string& env) {
    ProgramRun r;
    const auto start = std::chrono::steady_clock::now();
    LaunchedProgram launched;
    if (program_run_detail::launch(launched, r, dir, program, args, env))
        program_run_detail::finish(launched, r, dir, limit_s, start);
    return r;
}

inline ProgramRun run_executable(const ScratchDir& dir, const std::filesystem::path& exe,
                                 const std::vector<std::string>& args, int limit_s) {
    ProgramRun r;
    const auto start = std::chrono::steady_clock::now();
    LaunchedProgram launched;
    LaunchedProgram::Setup setup;
    setup.program = exe;
    setup.args = args;
    if (program_run_detail::launch(launched, r, dir, std::move(setup)))
        program_run_detail::finish(launched, r, dir, limit_s, start);
    return r;
}

inline ProgramRun run_until_output(const ScratchDir& dir, const std::string& program, const std::string& args,
                                   const std::string& expected, int limit_s, const std::string& env) {
    ProgramRun r;
    const auto start = std::chrono::steady_clock::now();
    LaunchedProgram launched;
    if (!program_run_detail::launch(launched, r, dir, program, args, env)) return r;
    program_run_detail::wait_for_text(launched, dir.path() / "stdout.txt", expected, limit_s);
    program_run_detail::finish(launched, r, dir, 1, start);
    return r;
}

inline ProgramRun run_and_signal(const ScratchDir& dir, const std::string& program, const std::string& args,
                                 const std::string& expected, const std::string& signal, int count,
                                 int limit_s) {
    ProgramRun r;
    const auto start = std::chrono::steady_clock::now();
    LaunchedProgram launched;
    if (!program_run_detail::launch(launched, r, dir, program, args, "")) return r;
    program_run_detail::wait_for_text(launched, dir.path() / "stderr.txt", expected, limit_s);
    for (int i = 0; i < count && launched.wait(0) == -1; ++i) {
        send_console_break(signal);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    program_run_detail::finish(launched, r, dir, limit_s, start);
    return r;
}

#else

// The program's file: a name in KIV_BIN_DIR; a whole path stays as it is.
inline std::string program_file(const std::string& program) {
    return program.starts_with('/') ? program : std::string(KIV_BIN_DIR) + "/" + program;
}

inline ProgramRun run_program(const ScratchDir& dir, const std::string& program, const std::string& args,
                              int limit_s, const std::string& env) {
    const auto out = dir.path() / "stdout.txt";
    const auto err = dir.path() / "stderr.txt";
    const std::string exe = program_file(program);
    const std::string command = "cd '" + dir.path().string() + "' && " + env + "timeout " +
                                std::to_string(limit_s) + " '" + exe + "' " + args + " </dev/null >'" +
                                out.string() + "' 2>'" + err.string() + "'";
    const auto start = std::chrono::steady_clock::now();
    const int raw = std::system(command.c_str());
    ProgramRun r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_text_file(out);
    r.err = read_text_file(err);
    return r;
}

inline ProgramRun run_executable(const ScratchDir& dir, const std::filesystem::path& exe,
                                 const std::vector<std::string>& args, int limit_s) {
    const auto quoted = [](const std::string& word) {
        std::string q = "'";
        for (const char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    };
    std::string words;
    for (const std::string& arg : args) words += " " + quoted(arg);
    const auto out = dir.path() / "stdout.txt";
    const auto err = dir.path() / "stderr.txt";
    const std::string command = "cd " + quoted(dir.path().string()) + " && timeout " +
                                std::to_string(limit_s) + " " + quoted(exe.string()) + words +
                                " </dev/null >" + quoted(out.string()) + " 2>" + quoted(err.string());
    const auto start = std::chrono::steady_clock::now();
    const int raw = std::system(command.c_str());
    ProgramRun r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_text_file(out);
    r.err = read_text_file(err);
    return r;
}

// run_until_output stops the program with SIGTERM.
inline ProgramRun run_until_output(const ScratchDir& dir, const std::string& program, const std::string& args,
                                   const std::string& expected, int limit_s, const std::string& env) {
    const auto out = dir.path() / "stdout.txt";
    const auto err = dir.path() / "stderr.txt";
    const auto status = dir.path() / "status.txt";
    const std::string script =
        "cd '" + dir.path().string() + "' && " + env + "'" + program_file(program) + "' " + args +
        " </dev/null >'" + out.string() + "' 2>'" + err.string() + "' & pid=$!; " + "for i in $(seq " +
        std::to_string(limit_s * 10) + "); do grep -qF -- '" + expected + "' '" + out.string() +
        "' && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done; sleep 1; " +
        "if kill -0 $pid 2>/dev/null; then kill -TERM $pid; wait $pid; echo 124; else wait $pid; echo $?; fi "
        ">'" +
        status.string() + "'";
    return run_script(script, out, err, status);
}

inline ProgramRun run_and_signal(const ScratchDir& dir, const std::string& program, const std::string& args,
                                 const std::string& expected, const std::string& signal, int count,
                                 int limit_s) {
    const auto out = dir.path() / "stdout.txt";
    const auto err = dir.path() / "stderr.txt";
    const auto status = dir.path() / "status.txt";
    std::string kills;
    for (int i = 0; i < count; ++i) kills += "kill -" + signal + " $pid 2>/dev/null; sleep 0.1; ";
    const std::string script =
        "cd '" + dir.path().string() + "' && '" + program_file(program) + "' " + args + " </dev/null >'" +
        out.string() + "' 2>'" + err.string() + "' & pid=$!; " + "for i in $(seq " +
        std::to_string(limit_s * 10) + "); do grep -qF -- '" + expected + "' '" + err.string() +
        "' && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done; " + kills + "for i in $(seq " +
        std::to_string(limit_s * 10) + "); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done; " +
        "if kill -0 $pid 2>/dev/null; then kill -KILL $pid; wait $pid; echo 124; else wait $pid; echo $?; fi "
        ">'" +
        status.string() + "'";
    return run_script(script, out, err, status);
}

#endif

inline bool program_built(const std::string& program) {
#if defined(_WIN32)
    return std::filesystem::exists(std::filesystem::path(KIV_BIN_DIR) / (program + ".exe"));
#else
    return std::filesystem::exists(std::filesystem::path(KIV_BIN_DIR) / program);
#endif
}

}  // namespace kiv::test
