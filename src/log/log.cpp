/*
 * Formats a message once and passes it on in a fixed order: history, debug output, sink, memo.
 * Text without CR LF collects in a pending buffer, and the memo line is rewritten from the whole
 * buffer each time, so one line can grow over several calls. The free functions reach a Log
 * through a thread-local pointer that ScopedLog guards swap and restore.
 */
#include "log/log.hpp"

#include <cstdio>

#include "platform/debug_output.hpp"

namespace kiv {

namespace {

thread_local Log* t_current_log = nullptr;

// Cuts `s` to at most `max` bytes, keeping the end and not splitting a UTF-8 sequence.
void keep_tail(std::string& s, std::size_t max) {
    if (s.size() <= max) return;
    // Moving the cut forward drops a split character whole, so the result may be shorter than
    // `max`: the 5 bytes of "é€" with max 4 give cut 1, inside é, which moves to 2 and keeps the 3
    // bytes of €.
    std::size_t cut = s.size() - max;
    while (cut < s.size() && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) ++cut;
    s.erase(0, cut);
}

// Cuts `s` to at most `max` bytes, keeping the start and not splitting a UTF-8 sequence.
void keep_head(std::string& s, std::size_t max) {
    if (s.size() <= max) return;
    std::size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    s.resize(cut);
}

}  // namespace

const std::string& Log::printf(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const std::string& history = vprintf(format, args);
    va_end(args);
    return history;
}

const std::string& Log::vprintf(const char* format, std::va_list args) {
    // Twice the limit, so that keep_head still sees the byte after the cut and can tell whether it
    // falls inside a character.
    char buffer[kLogFormatChars * 2];
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    std::string message = n < 0 ? std::string() : std::string(buffer);
    keep_head(message, kLogFormatChars - 1);

    history_ += message;
    keep_tail(history_, kLogHistoryChars - 1);

    platform::debug_output(message);
    if (sink_) sink_(message);

    if (!memo_) return history_;

    std::size_t y = memo_->caret_line();
    if (message.find("\r\n") != std::string::npos) {
        memo_->replace_line(y, pending_ + message);
        pending_.clear();
    } else {
        pending_ += message;
        keep_tail(pending_, kLogPendingChars);
        memo_->replace_line(y, pending_);
    }
    return history_;
}

bool Log::attach_memo(Memo* memo) {
    if (!memo) return false;
    memo_ = memo;
    return true;
}

void Log::detach_memo() { memo_ = nullptr; }

void Log::set_sink(LogSink sink) { sink_ = std::move(sink); }

void Log::reset() {
    history_.clear();
    pending_.clear();
    memo_ = nullptr;
    sink_ = nullptr;
}

Log& process_log() {
    static Log log;
    return log;
}

Log& current_log() { return t_current_log ? *t_current_log : process_log(); }

// The saved pointer may be null or an outer guard's log, so guards on one thread must end in
// reverse order of creation, and `log` must outlive its guard.
ScopedLog::ScopedLog(Log& log) : previous_(t_current_log) { t_current_log = &log; }
ScopedLog::~ScopedLog() { t_current_log = previous_; }

const std::string& log_printf(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const std::string& history = current_log().vprintf(format, args);
    va_end(args);
    return history;
}

}  // namespace kiv
