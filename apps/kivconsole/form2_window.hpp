#pragma once
// The model configuration window: a fixed dialog with a memo and a Clear button.
#include <QDialog>
#include <functional>

namespace kiv::gui {

class MemoWidget;

class Form2Window final : public QDialog {
public:
    explicit Form2Window(std::function<void()> on_clear, QWidget* parent = nullptr);
    MemoWidget& memo() { return *memo_; }

private:
    MemoWidget* memo_;
};

}  // namespace kiv::gui
