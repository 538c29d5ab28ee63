/*
 * Takes each debug message, turns its CR LF into LF and passes it to stderr (when verbose), the
 * log file (when given) and a bounded transcript. The installed sink points to this object, so the
 * destructor removes it.
 */
#include "log_output.hpp"

#include "platform/debug_output.hpp"

namespace kiv::tool {

namespace {
constexpr std::size_t kTranscriptChars = 64 * 1024;
}

std::string unix_line_breaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR without an LF after it stays: "ok\r\n" becomes "ok\n", while "50%\r" is unchanged.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

LogOutput::LogOutput(bool verbose, std::FILE* log_file) : verbose_(verbose), log_file_(log_file) {
    platform::set_debug_sink([this](std::string_view message) { write(message); });
}

LogOutput::~LogOutput() { platform::set_debug_sink({}); }

void LogOutput::write(std::string_view message) {
    const std::string text = unix_line_breaks(message);
    // Unterminated messages (progress dots) are written as they come, so the
    // line under construction grows in place.
    if (verbose_) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
    if (log_file_) {
        std::fwrite(text.data(), 1, text.size(), log_file_);
        std::fflush(log_file_);
    }
    transcript_ += text;
    // Cuts from the front: at 65,636 characters the oldest 100 go.
    if (transcript_.size() > kTranscriptChars) transcript_.erase(0, transcript_.size() - kTranscriptChars);
}

}  // namespace kiv::tool
