#include "form2_window.hpp"

#include <utility>

#include "console/form_layout.hpp"
#include "memo_group.hpp"

namespace kiv::gui {

Form2Window::Form2Window(std::function<void()> on_clear, QWidget* parent) : QDialog(parent) {
    setObjectName("Form2");
    const auto caption = console::kForm2Caption;
    setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
    setFixedSize(console::kForm2ClientSize.width, console::kForm2ClientSize.height);

    memo_ = build_memo_group(this, ":", "grb_cfg", std::move(on_clear));
}

}  // namespace kiv::gui
