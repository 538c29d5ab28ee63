#pragma once
// What the message log and the console need from a window's memo, and a
// toolkit-free model of one that keeps the text and the caret.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

class Memo {
public:
    virtual ~Memo() = default;
    // The line the caret is on.
    virtual std::size_t caret_line() const = 0;
    // Replaces the characters of line `y` (not its line break) with `text`, which may
    // hold CR LF pairs; the caret ends after the inserted text.
    virtual void replace_line(std::size_t y, std::string_view text) = 0;
    // Appends one line at the end (an outcome line); a trailing line break ends it.
    virtual void append_line(std::string_view text) = 0;
    virtual void clear() = 0;
    // Lets the window handle what is waiting (repaints, clicks); the console's
    // memo does after each message the log writes into it.
    virtual void process_events() = 0;
};

// The text of a memo as lines, with its caret. Only CR LF breaks a line, as in
// the window's edit control; a bare LF stays inside the line.
class MemoText : public Memo {
public:
    std::size_t caret_line() const override { return caret_line_; }
    void replace_line(std::size_t y, std::string_view text) override;
    void append_line(std::string_view text) override;
    void clear() override;
    void process_events() override {}

    void set_caret_line(std::size_t y);
    const std::vector<std::string>& lines() const { return lines_; }
    // The whole text, lines joined with CR LF.
    std::string text() const;

    // Called with each line that became complete (ended by a break or appended).
    std::function<void(std::string_view)> on_line_done;
    // Called after every change.
    std::function<void()> on_change;

private:
    void changed();
    std::vector<std::string> lines_{std::string()};
    std::size_t caret_line_ = 0;
};

}  // namespace kiv
