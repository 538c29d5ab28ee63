#pragma once
// Runs one of the built programs (build/bin) in a scratch directory and
// collects its exit status, standard output and standard error: the front
// ends' end-to-end tests.
#if defined(_WIN32)
#include <process.h>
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

namespace kiv::test {

// Why the programs cannot be run by these helpers here, or nothing: they go
// through a POSIX shell (sh, cd, timeout, kill), which Windows does not have.
inline std::string program_runs_unavailable() {
#if defined(_WIN32)
    return "runs the built programs through a POSIX shell (sh, timeout, kill), which Windows does not have";
#else
    return {};
#endif
}

inline int process_id() {
#if defined(_WIN32)
    return ::_getpid();
#else
    return static_cast<int>(::getpid());
#endif
}

// In a test or its SetUp: skips the test where the programs cannot be run.
#define KIV_SKIP_WITHOUT_PROGRAM_RUNS()                                                   \
    do {                                                                                   \
        if (const std::string why_ = ::kiv::test::program_runs_unavailable(); !why_.empty()) \
            GTEST_SKIP() << why_;                                                          \
    } while (0)

struct ProgramRun {
    int status = -1;  // the exit status; 124 when `timeout` had to stop the program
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
        : path_(std::filesystem::temp_directory_path() / ("kiv-" + name + "-" + std::to_string(process_id()))) {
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

// Runs `program` (a name in KIV_BIN_DIR) with `args` (shell words) in `dir`,
// stopped after `limit_s` seconds; `env` is prepended to the command ("A=b ").
inline ProgramRun run_program(const ScratchDir& dir, const std::string& program, const std::string& args,
                              int limit_s = 30, const std::string& env = "") {
    const auto out = dir.path() / "stdout.txt";
    const auto err = dir.path() / "stderr.txt";
    const std::string command = "cd '" + dir.path().string() + "' && " + env + "timeout " +
                                std::to_string(limit_s) + " '" + KIV_BIN_DIR + "/" + program + "' " + args +
                                " </dev/null >'" + out.string() + "' 2>'" + err.string() + "'";
    const auto start = std::chrono::steady_clock::now();
    const int raw = std::system(command.c_str());
    ProgramRun r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
#if defined(_WIN32)
    r.status = raw;
#else
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    r.out = read_text_file(out);
    r.err = read_text_file(err);
    return r;
}

// Runs a shell script that leaves the program's output in `out` and `err` and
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

// Starts `program` like run_program, waits until its standard output holds
// `expected` (at most `limit_s` seconds), gives it one more second to end by
// itself, then stops it with SIGTERM. `status` is 124 when it was still running.
inline ProgramRun run_until_output(const ScratchDir& dir, const std::string& program, const std::string& args,
                                   const std::string& expected, int limit_s = 30, const std::string& env = "") {
    const auto out = dir.path() / "stdout.txt";
    const auto err = dir.path() / "stderr.txt";
    const auto status = dir.path() / "status.txt";
    const std::string script =
        "cd '" + dir.path().string() + "' && " + env + "'" + KIV_BIN_DIR + "/" + program + "' " + args +
        " </dev/null >'" + out.string() + "' 2>'" + err.string() + "' & pid=$!; " +
        "for i in $(seq " + std::to_string(limit_s * 10) + "); do grep -qF -- '" + expected + "' '" +
        out.string() + "' && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done; sleep 1; " +
        "if kill -0 $pid 2>/dev/null; then kill -TERM $pid; wait $pid; echo 124; else wait $pid; echo $?; fi >'" +
        status.string() + "'";
    return run_script(script, out, err, status);
}

// Starts `program` like run_program, waits until its standard error holds
// `expected` (at most `limit_s` seconds), then sends it `signal` `count`
// times (a tenth of a second apart) and waits until it ends (at most
// `limit_s` seconds more; then it is killed and `status` is 124).
inline ProgramRun run_and_signal(const ScratchDir& dir, const std::string& program, const std::string& args,
                                 const std::string& expected, const std::string& signal, int count,
                                 int limit_s = 30) {
    const auto out = dir.path() / "stdout.txt";
    const auto err = dir.path() / "stderr.txt";
    const auto status = dir.path() / "status.txt";
    std::string kills;
    for (int i = 0; i < count; ++i) kills += "kill -" + signal + " $pid 2>/dev/null; sleep 0.1; ";
    const std::string script =
        "cd '" + dir.path().string() + "' && '" + KIV_BIN_DIR + "/" + program + "' " + args + " </dev/null >'" +
        out.string() + "' 2>'" + err.string() + "' & pid=$!; " + "for i in $(seq " + std::to_string(limit_s * 10) +
        "); do grep -qF -- '" + expected + "' '" + err.string() +
        "' && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done; " + kills + "for i in $(seq " +
        std::to_string(limit_s * 10) + "); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done; " +
        "if kill -0 $pid 2>/dev/null; then kill -KILL $pid; wait $pid; echo 124; else wait $pid; echo $?; fi >'" +
        status.string() + "'";
    return run_script(script, out, err, status);
}

inline bool program_built(const std::string& program) {
#if defined(_WIN32)
    return std::filesystem::exists(std::filesystem::path(KIV_BIN_DIR) / (program + ".exe"));
#else
    return std::filesystem::exists(std::filesystem::path(KIV_BIN_DIR) / program);
#endif
}

}  // namespace kiv::test
