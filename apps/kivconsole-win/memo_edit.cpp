#include "memo_edit.hpp"

#include <cstdio>
#include <string>

#include "platform/windows_text.hpp"

namespace kiv::wingui {

MemoEdit::MemoEdit(bool echo, std::function<void()> process_events)
    : process_events_(std::move(process_events)) {
    if (echo) {
        model_.on_line_done = [](std::string_view line) {
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        };
    }
}

void MemoEdit::attach(HWND edit) {
    edit_ = edit;
    // The edit's default limit (32 K characters) would cut a long session's log short.
    if (edit_) SendMessageW(edit_, EM_SETLIMITTEXT, 0, 0);
    show_model();
}

std::size_t MemoEdit::caret_line() const {
    if (!edit_) return model_.caret_line();
    DWORD start = 0;
    SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
    const LRESULT line = SendMessageW(edit_, EM_LINEFROMCHAR, start, 0);
    return line < 0 ? 0 : static_cast<std::size_t>(line);
}

void MemoEdit::replace_line(std::size_t y, std::string_view text) {
    model_.set_caret_line(caret_line());
    model_.replace_line(y, text);
    show_model();
}

void MemoEdit::append_line(std::string_view text) {
    model_.append_line(text);
    show_model();
}

void MemoEdit::clear() {
    model_.clear();
    show_model();
}

void MemoEdit::process_events() {
    if (process_events_) process_events_();
}

void MemoEdit::show_model() {
    if (!edit_) return;
    // One control line per model line: a bare LF inside a line is shown as a
    // space, so that the caret's line number stays the model's line number.
    std::string shown;
    const auto& lines = model_.lines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) shown += "\r\n";
        for (const char c : lines[i])
            if (c == '\n')
                shown += ' ';
            else if (c != '\r')
                shown += c;
    }
    SetWindowTextW(edit_, platform::windows::to_wide(shown).c_str());
    const auto caret = static_cast<WPARAM>(model_.caret_line());
    const LRESULT start = SendMessageW(edit_, EM_LINEINDEX, caret, 0);
    if (start >= 0) {
        const LRESULT length = SendMessageW(edit_, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
        SendMessageW(edit_, EM_SETSEL, static_cast<WPARAM>(start + length), start + length);
    }
    SendMessageW(edit_, EM_SCROLLCARET, 0, 0);
}

}  // namespace kiv::wingui
