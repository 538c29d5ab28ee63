#pragma once
// The program-wide message log. Every layer reports progress and failures
// through log_printf; the text goes to the debug output, to log_history and,
// when a memo is attached, into the memo's current line.
#include <cstddef>
#include <string>

#include "log/memo.hpp"

namespace kiv {

inline constexpr std::size_t kLogFormatChars = 2048;   // a formatted message, terminator included
inline constexpr std::size_t kLogHistoryChars = 2048;  // log_history, terminator included
inline constexpr std::size_t kLogPendingChars = 65536; // the line under construction
inline constexpr unsigned kLogMemoPauseMs = 100;       // pause after each message written to the memo

// The C99 formats (%zu, %ju, %lld) on every system: mingw-w64's C++ library
// formats with its own ISO functions, which the checks must expect.
#if defined(__MINGW32__)
#define KIV_PRINTF_FORMAT(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#else
#define KIV_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#endif

// Formats and reports one message; returns log_history.
const std::string& log_printf(const char* format, ...) KIV_PRINTF_FORMAT(1, 2);
// Makes `memo` the log's output; false (and no change) for none.
bool log_attach_memo(Memo* memo);
// Detaches the memo (a window about to go away, a test).
void log_detach_memo();
// Everything logged since the last log_clear, at most kLogHistoryChars - 1
// characters: when it would overflow, the oldest text is dropped.
const std::string& log_history();
void log_clear();
// The part of the current memo line not yet ended by CR LF.
const std::string& log_pending_line();
// Empties history and pending line and detaches the memo (a fresh start for tests).
void log_reset();

}  // namespace kiv
