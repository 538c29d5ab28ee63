/*
 * Writes prefixed lines to the chosen stream or to stderr, or keeps them unprefixed while
 * capturing. Outcome lines take a detour: they are appended to a memo, whose callback remembers
 * the latest one and passes it to print_line.
 */
#include "tool_output.hpp"

#include <cstdarg>
#include <string>
#include <utility>

namespace kiv::tool {

ToolOutput::ToolOutput(std::FILE* out, std::string prefix) : out_(out), prefix_(std::move(prefix)) {
    // The callback holds `this`, so the object has to stay at one address for as long as the memo
    // is used.
    outcome_memo_.on_line_done = [this](std::string_view line) {
        outcome_ = std::string(line);
        while (outcome_.ends_with('\n') || outcome_.ends_with('\r')) outcome_.pop_back();
        print_line(line);
    };
}

void ToolOutput::print_line(std::string_view line) {
    // Exactly one line break, whatever the text brought along.
    while (line.ends_with('\n') || line.ends_with('\r')) line.remove_suffix(1);
    if (capture_) {
        captured_.emplace_back(line);
        return;
    }
    // One write per line: lines of modules worked on at once do not mix.
    const std::string text = prefix_ + std::string(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fflush(out_);
}

void ToolOutput::print_text(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    // The first vsnprintf uses up `args`, so the second pass needs this copy. For "%d" with 42 the
    // first returns 2; the second gets a limit of 3 to fit the terminator.
    std::va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    while (text.ends_with('\n')) text.pop_back();
    const std::string line = prefix_ + text + "\n";
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fflush(out_);
}

void ToolOutput::say(std::string_view text) {
    // Flushed first so that earlier output appears before this text when both streams share a
    // terminal.
    std::fflush(out_);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        const std::string whole = prefix_ + std::string(line) + "\n";
        std::fwrite(whole.data(), 1, whole.size(), stderr);
        // Text without a final line break ends here; "a\nb\n" ends when nothing remains, so no
        // extra blank line follows.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    std::fflush(stderr);
}

void ToolOutput::print_outcome(const ops::Outcome& outcome) {
    for (const auto& line : outcome.lines) outcome_memo_.append_line(line);
}

}  // namespace kiv::tool
