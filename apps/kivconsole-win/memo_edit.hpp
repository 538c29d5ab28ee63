#pragma once
// The log's and the handlers' memo over a read-only multi-line edit control.
// The text lives in a MemoText (lines, caret, CR LF rules); the control shows
// it one line per model line and owns the caret, which the operator may move
// with the mouse. Until a control is attached (the unattended console shows
// no window) the memo is the model alone.
#include <windows.h>

#include <functional>

#include "log/memo.hpp"

namespace kiv::wingui {

class MemoEdit final : public Memo {
public:
    // `echo`: write every completed line to stdout as well (the main window's memo).
    // `process_events`: lets the windows handle what is waiting.
    MemoEdit(bool echo, std::function<void()> process_events);

    // Shows the memo in `edit` (null: in no control).
    void attach(HWND edit);

    std::size_t caret_line() const override;
    void replace_line(std::size_t y, std::string_view text) override;
    void append_line(std::string_view text) override;
    void clear() override;
    void process_events() override;

    const MemoText& model() const { return model_; }

private:
    void show_model();

    MemoText model_;
    HWND edit_ = nullptr;
    std::function<void()> process_events_;
};

}  // namespace kiv::wingui
