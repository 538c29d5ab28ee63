/*
 * Puts outcome lines into the main memo and decides whether the log history survives.
 * write_outcome formats a single line itself, while show_outcome takes the finished lines of an
 * operation and applies the command's ClearLog rule.
 */
#include "console/outcome.hpp"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace kiv::console {

void write_outcome(UiPort& ui, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up args, so the second pass needs its own copy, taken beforehand.
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string line;
    // An empty or failed format leaves the line empty, and it is still appended.
    if (n > 0) {
        // One extra byte for the terminator vsnprintf writes, then trimmed: "abc" gives n = 3, a
        // size of 4 and finally 3.
        line.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(line.data(), line.size(), format, again);
        line.resize(static_cast<std::size_t>(n));
    }
    va_end(again);
    ui.memo(Window::main).append_line(line);
}

namespace {
bool clears(ClearLog clear, const ops::Outcome& outcome) {
    switch (clear) {
        case ClearLog::never:
            return false;
        case ClearLog::always:
            return true;
        case ClearLog::on_failure:
            return !outcome.ok();
        case ClearLog::when_not_run:
            // A test that ran and failed reports test_failed and so keeps the log; other failures
            // empty it.
            return !outcome.ok() && outcome.error != ops::ErrorCode::test_failed;
        case ClearLog::when_not_found:
            return outcome.module_not_found();
    }
    return false;
}
}  // namespace

bool show_outcome(UiPort& ui, ops::Session& session, const ops::Outcome& outcome, ClearLog clear) {
    for (const auto& line : outcome.lines) ui.memo(Window::main).append_line(line);
    if (clears(clear, outcome)) session.log().clear();
    return outcome.ok();
}

}  // namespace kiv::console
