#include "log_output.hpp"

#include "platform/debug_output.hpp"
#include "platform/path_text.hpp"
#include "platform/stream_file.hpp"

namespace kiv::app {

namespace {
constexpr std::size_t kTranscriptChars = 64 * 1024;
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
    const std::string text = unix_line_breaks(message);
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
