#pragma once
// What kivtool prints on standard output: outcome lines as the console writes
// them into its memo, and the lines that say what a command found ("type:
// LME"). With --json nothing is printed: the lines are kept for the document.
// Working on several modules at once, every line, on stdout and on stderr,
// starts with the module's prefix ("[1-1.2] ").
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "log/memo.hpp"
#include "ops/outcome.hpp"

namespace kiv::tool {

class ToolOutput {
public:
    explicit ToolOutput(std::FILE* out, std::string prefix = {});
    ToolOutput(const ToolOutput&) = delete;
    ToolOutput& operator=(const ToolOutput&) = delete;

    // Keep every line instead of printing it (--json).
    void set_capture(bool capture) { capture_ = capture; }
    // One line (a line end it brings along is dropped).
    void print_line(std::string_view line);
    // A line of the plain form that the --json document does not keep (with
    // --json standard output goes to stderr), formatted as printf does.
    void print_text(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    // Text for the engineer on stderr, line by line (kept out of the --json document).
    void say(std::string_view text);
    // What every line starts with; empty for a single module.
    const std::string& prefix() const { return prefix_; }
    // The outcome's lines, each split where the console's memo breaks it (CR LF).
    void print_outcome(const ops::Outcome& outcome);
    // Where outcome lines go: a memo whose every completed line is printed.
    Memo& outcome_memo() { return outcome_memo_; }

    // The lines kept while capturing, in order.
    const std::vector<std::string>& captured() const { return captured_; }
    // The last outcome line printed: the command's outcome.
    const std::string& outcome() const { return outcome_; }

private:
    std::FILE* out_;
    std::string prefix_;
    MemoText outcome_memo_;
    bool capture_ = false;
    std::vector<std::string> captured_;
    std::string outcome_;
};

}  // namespace kiv::tool
