#include "tool_output.hpp"

namespace kiv::tool {

ToolOutput::ToolOutput(std::FILE* out) : out_(out) {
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
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

void ToolOutput::print_outcome(const ops::Outcome& outcome) {
    for (const auto& line : outcome.lines) outcome_memo_.append_line(line);
}

}  // namespace kiv::tool
