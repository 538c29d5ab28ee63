#include "log/log.hpp"

#include <cstdarg>
#include <cstdio>

#include "platform/clock.hpp"
#include "platform/debug_output.hpp"

namespace kiv {

namespace {

struct LogState {
    std::string history;
    std::string pending;
    Memo* memo = nullptr;
};

LogState& state() {
    static LogState s;
    return s;
}

// Cuts `s` to at most `max` bytes, keeping the end and not splitting a UTF-8 sequence.
void keep_tail(std::string& s, std::size_t max) {
    if (s.size() <= max) return;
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

const std::string& log_printf(const char* format, ...) {
    LogState& st = state();

    char buffer[kLogFormatChars * 2];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::string message = n < 0 ? std::string() : std::string(buffer);
    keep_head(message, kLogFormatChars - 1);

    st.history += message;
    keep_tail(st.history, kLogHistoryChars - 1);

    platform::debug_output(message);

    if (!st.memo) return st.history;

    std::size_t y = st.memo->caret_line();
    if (message.find("\r\n") != std::string::npos) {
        st.memo->replace_line(y, st.pending + message);
        st.pending.clear();
    } else {
        st.pending += message;
        keep_tail(st.pending, kLogPendingChars);
        st.memo->replace_line(y, st.pending);
    }

    platform::sleep_ms(kLogMemoPauseMs);
    // The memo may be detached while the window handles its events.
    if (Memo* m = st.memo) m->process_events();
    return st.history;
}

bool log_attach_memo(Memo* memo) {
    if (!memo) return false;
    state().memo = memo;
    return true;
}

void log_detach_memo() { state().memo = nullptr; }

const std::string& log_history() { return state().history; }

void log_clear() { state().history.clear(); }

const std::string& log_pending_line() { return state().pending; }

void log_reset() {
    state() = LogState{};
}

}  // namespace kiv
