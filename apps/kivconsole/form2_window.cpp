/*
 * Hands the clear handler to the shared memo builder and keeps the memo it returns, which the
 * dialog owns through its child widgets.
 */
#include "form2_window.hpp"

#include <utility>

#include "console/form_layout.hpp"
#include "memo_group.hpp"
#include "qt_text.hpp"

namespace kiv::gui {

Form2Window::Form2Window(std::function<void()> on_clear, QWidget* parent) : QDialog(parent) {
    setObjectName("Form2");
    setWindowTitle(qstr(console::kForm2Caption));
    setFixedSize(console::kForm2ClientSize.width, console::kForm2ClientSize.height);

    memo_ = build_memo_group(this, ":", "grb_cfg", std::move(on_clear));
}

}  // namespace kiv::gui
