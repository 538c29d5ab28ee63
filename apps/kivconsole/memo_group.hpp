#pragma once
// The body both text windows share: one group box filling the window, with a
// read-only memo and a "Clear" button that runs the window's Button3Click.
#include <QWidget>
#include <functional>

namespace kiv::gui {

class MemoWidget;

// Fills `window` with the group box `box_name` captioned `caption`; returns its memo.
MemoWidget* build_memo_group(QWidget* window, const char* caption, const char* box_name,
                             std::function<void()> on_clear);

}  // namespace kiv::gui
