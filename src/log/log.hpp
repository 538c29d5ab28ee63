#pragma once
// The message log. Every layer reports progress and failures through
// log_printf; the text goes to the debug output, to the log's history, to its
// sink when it has one and, when a memo is attached, into the memo's current
// line. The log itself never waits: a memo that wants to pace the messages
// (the console's) does so itself.
//
// A Log is one session's transcript. The code below reaches the one in force
// on its thread (current_log): a session installs its own with ScopedLog,
// and where none is installed the process-wide log is in force, so that a
// program working on one module needs no session at all.
#include <cstdarg>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "log/memo.hpp"

namespace kiv {

inline constexpr std::size_t kLogFormatChars = 2048;    // a formatted message, terminator included
inline constexpr std::size_t kLogHistoryChars = 2048;   // log_history, terminator included
inline constexpr std::size_t kLogPendingChars = 65536;  // the line under construction

// The C99 formats (%zu, %ju, %lld) on every system: mingw-w64's C++ library
// formats with its own ISO functions, which the checks must expect.
#if defined(__MINGW32__)
#define KIV_PRINTF_FORMAT(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#else
#define KIV_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#endif

// Where a log sends every message besides its history and memo.
using LogSink = std::function<void(std::string_view message)>;

class Log {
public:
    Log() = default;
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // Formats and reports one message; returns the history.
    const std::string& printf(const char* format, ...) KIV_PRINTF_FORMAT(2, 3);
    const std::string& vprintf(const char* format, std::va_list args);
    // Makes `memo` the log's output; false (and no change) for none.
    bool attach_memo(Memo* memo);
    // Detaches the memo (a window about to go away, a test).
    void detach_memo();
    // Every message also goes to `sink` (empty: none), e.g. a transcript of its own.
    void set_sink(LogSink sink);
    // Everything logged since the last clear, at most kLogHistoryChars - 1
    // characters: when it would overflow, the oldest text is dropped.
    const std::string& history() const { return history_; }
    void clear() { history_.clear(); }
    // The part of the current memo line not yet ended by CR LF.
    const std::string& pending_line() const { return pending_; }
    // Empties history and pending line and detaches memo and sink (a fresh start for tests).
    void reset();

private:
    std::string history_;
    std::string pending_;
    Memo* memo_ = nullptr;
    LogSink sink_;
};

// The log in force on the calling thread: the installed one, else the process-wide one.
Log& current_log();
// The log in force where no other is installed.
Log& process_log();

// Installs `log` as the calling thread's log for the guard's lifetime.
class ScopedLog {
public:
    explicit ScopedLog(Log& log);
    ~ScopedLog();
    ScopedLog(const ScopedLog&) = delete;
    ScopedLog& operator=(const ScopedLog&) = delete;

private:
    Log* previous_;
};

// The log in force, for the code of every layer.
const std::string& log_printf(const char* format, ...) KIV_PRINTF_FORMAT(1, 2);
inline bool log_attach_memo(Memo* memo) { return current_log().attach_memo(memo); }
inline void log_detach_memo() { current_log().detach_memo(); }
inline const std::string& log_history() { return current_log().history(); }
inline void log_clear() { current_log().clear(); }
inline const std::string& log_pending_line() { return current_log().pending_line(); }
inline void log_reset() { current_log().reset(); }

}  // namespace kiv
