#include "log_output.hpp"

#include <utility>

#include "platform/debug_output.hpp"
#include "platform/path_text.hpp"
#include "platform/stream_file.hpp"

namespace kiv::app {

namespace {
constexpr std::size_t kTranscriptChars = 64 * 1024;

// The calling thread's line prefix and the part of its current line not yet written.
struct ThreadLines {
    std::string prefix;
    std::string pending;
    bool active = false;
};
thread_local ThreadLines t_lines;

// `text` with the thread's prefix before each whole line; an unfinished line waits.
std::string prefixed(std::string_view text) {
    if (!t_lines.active) return std::string(text);
    t_lines.pending += text;
    std::string out;
    std::size_t start = 0;
    for (std::size_t end; (end = t_lines.pending.find('\n', start)) != std::string::npos; start = end + 1)
        out += t_lines.prefix + t_lines.pending.substr(start, end + 1 - start);
    t_lines.pending.erase(0, start);
    return out;
}
}  // namespace

LogOutput::LinePrefix::LinePrefix(std::string prefix) {
    t_lines.prefix = std::move(prefix);
    t_lines.pending.clear();
    t_lines.active = true;
}

LogOutput::LinePrefix::~LinePrefix() {
    // An unfinished line (progress dots) is ended, so it is written.
    if (!t_lines.pending.empty()) platform::debug_output("\n");
    t_lines.active = false;
    t_lines.pending.clear();
}

std::string unix_line_breaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

LogOutput::LogOutput(bool verbose) : verbose_(verbose) {
    platform::set_debug_sink([this](std::string_view message) { write(message); });
}

LogOutput::~LogOutput() { platform::set_debug_sink({}); }

bool LogOutput::open_file(const std::filesystem::path& path, std::string* error) {
    log_file_.reset(platform::open_stream_file(path, "w"));
    if (log_file_) return true;
    if (error) *error = "cannot write the log file " + platform::path_text(path);
    return false;
}

void LogOutput::write(std::string_view message) {
    const std::string text = prefixed(unix_line_breaks(message));
    if (text.empty()) return;
    // Unterminated messages (progress dots) are written as they come, so the
    // line under construction grows in place.
    if (verbose_) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
    if (log_file_) {
        std::fwrite(text.data(), 1, text.size(), log_file_.get());
        std::fflush(log_file_.get());
    }
    transcript_ += text;
    if (transcript_.size() > kTranscriptChars) transcript_.erase(0, transcript_.size() - kTranscriptChars);
}

}  // namespace kiv::app
