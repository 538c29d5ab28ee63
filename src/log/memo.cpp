/*
 * Keeps a memo's text as a vector of lines that holds at least one entry, even when cleared, so
 * the last line can be used without a test. Both ways of writing split the text at CR LF, report
 * finished lines through on_line_done, move the caret and call on_change once at the end.
 */
#include "log/memo.hpp"

namespace kiv {

namespace {
std::vector<std::string> split_crlf(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find("\r\n", start);
        if (at == std::string_view::npos) break;
        parts.emplace_back(text.substr(start, at - start));
        start = at + 2;
    }
    parts.emplace_back(text.substr(start));
    return parts;
}
}  // namespace

void MemoText::replace_line(std::size_t y, std::string_view text) {
    if (y >= lines_.size()) lines_.resize(y + 1);
    auto parts = split_crlf(text);
    lines_[y] = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (on_line_done) on_line_done(lines_[y + i - 1]);
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(y + i), parts[i]);
    }
    caret_line_ = y + parts.size() - 1;
    changed();
}

void MemoText::append_line(std::string_view text) {
    // Only one break is removed; left in, a CR LF would split off an empty part and add a blank
    // line. CR LF is tested first because it also ends with LF.
    if (text.ends_with("\r\n"))
        text.remove_suffix(2);
    else if (text.ends_with("\n"))
        text.remove_suffix(1);
    auto parts = split_crlf(text);
    // The text ends with an empty line after a break; appending fills it.
    if (!lines_.back().empty()) lines_.emplace_back();
    for (auto& p : parts) {
        lines_.back() = p;
        if (on_line_done) on_line_done(p);
        lines_.emplace_back();
    }
    caret_line_ = lines_.size() - 1;
    changed();
}

void MemoText::clear() {
    lines_.assign(1, std::string());
    caret_line_ = 0;
    changed();
}

void MemoText::set_caret_line(std::size_t y) { caret_line_ = y < lines_.size() ? y : lines_.size() - 1; }

std::string MemoText::text() const {
    std::string out;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i) out += "\r\n";
        out += lines_[i];
    }
    return out;
}

void MemoText::changed() {
    if (on_change) on_change();
}

}  // namespace kiv
