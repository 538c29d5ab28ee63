#include "memo_widget.hpp"

#include <QCoreApplication>
#include <QTextBlock>
#include <cstdio>

#include "qt_text.hpp"

namespace kiv::gui {

MemoWidget::MemoWidget(bool echo, QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    // Read-only, yet the caret can still be placed: the next log message goes to its line.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    QPalette p = palette();
    p.setColor(QPalette::Base, QColor(0x90, 0xee, 0x90));
    p.setColor(QPalette::Text, Qt::black);
    setPalette(p);
    if (echo) {
        model_.on_line_done = [](std::string_view line) {
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        };
    }
}

std::size_t MemoWidget::caret_line() const {
    const int block = textCursor().blockNumber();
    return block < 0 ? 0 : static_cast<std::size_t>(block);
}

void MemoWidget::replace_line(std::size_t y, std::string_view text) {
    model_.set_caret_line(caret_line());
    model_.replace_line(y, text);
    show_model();
}

void MemoWidget::append_line(std::string_view text) {
    model_.append_line(text);
    show_model();
}

void MemoWidget::clear() {
    model_.clear();
    show_model();
}

void MemoWidget::process_events() { QCoreApplication::processEvents(); }

void MemoWidget::show_model() {
    // One block per model line: a bare LF inside a line is shown as a space, so
    // that the caret's block number stays the model's line number.
    QStringList lines;
    for (const auto& line : model_.lines()) {
        QString shown = qstr(line);
        shown.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
        lines << shown;
    }
    setPlainText(lines.join(QLatin1Char('\n')));
    QTextCursor cursor(document()->findBlockByNumber(static_cast<int>(model_.caret_line())));
    cursor.movePosition(QTextCursor::EndOfBlock);
    setTextCursor(cursor);
    ensureCursorVisible();
}

}  // namespace kiv::gui
