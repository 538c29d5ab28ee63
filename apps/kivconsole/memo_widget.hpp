#pragma once
// The log's and the handlers' memo over a QPlainTextEdit. The text lives in a
// MemoText (lines, caret, CR LF rules); the widget shows it one block per line
// and owns the caret, which the operator may move with the mouse.
#include <QPlainTextEdit>

#include "log/memo.hpp"

namespace kiv::gui {

class MemoWidget final : public QPlainTextEdit, public Memo {
public:
    // `echo`: write every completed line to stdout as well (the main window's memo).
    MemoWidget(bool echo, QWidget* parent = nullptr);

    std::size_t caret_line() const override;
    void replace_line(std::size_t y, std::string_view text) override;
    void append_line(std::string_view text) override;
    void clear() override;
    void process_events() override;

private:
    void show_model();

    MemoText model_;
};

}  // namespace kiv::gui
