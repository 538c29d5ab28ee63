#pragma once
// The console's memo as the log sees it: the window's memo, paced the way the
// console has always been. After every message written into it the memo
// pauses 100 ms and then lets the window handle what is waiting (repaints,
// timer ticks, clicks) when the command runs on the window's thread; on the
// console's worker the pause is the worker's and the window handles its
// events itself. Outcome lines and clearing cost nothing.
#include <cstddef>
#include <string_view>

#include "log/memo.hpp"

namespace kiv::console {

inline constexpr unsigned kMemoPauseMs = 100;  // after each message the log writes into the main memo

class PacedMemo final : public Memo {
public:
    explicit PacedMemo(Memo& window_memo) : memo_(window_memo) {}

    std::size_t caret_line() const override { return memo_.caret_line(); }
    // Writes the line, pauses kMemoPauseMs on the clock in force, then lets the window handle its events.
    void replace_line(std::size_t y, std::string_view text) override;
    void append_line(std::string_view text) override { memo_.append_line(text); }
    void clear() override { memo_.clear(); }
    void process_events() override { memo_.process_events(); }

private:
    Memo& memo_;
};

}  // namespace kiv::console
