#pragma once
// The message window: a memo and a Clear button, shown without blocking.
#include <QWidget>
#include <functional>

namespace kiv::gui {

class MemoWidget;

class Form3Window final : public QWidget {
public:
    explicit Form3Window(std::function<void()> on_clear);
    MemoWidget& memo() { return *memo_; }

private:
    MemoWidget* memo_;
};

}  // namespace kiv::gui
