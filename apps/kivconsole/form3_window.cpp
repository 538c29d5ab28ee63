/*
 * Sets up a resizable window without a parent; build_memo_group fills it, takes over the clear
 * handler and returns the memo.
 */
#include "form3_window.hpp"

#include <utility>

#include "console/form_layout.hpp"
#include "memo_group.hpp"
#include "qt_text.hpp"

namespace kiv::gui {

Form3Window::Form3Window(std::function<void()> on_clear) {
    setObjectName("Form3");
    setWindowTitle(qstr(console::kForm3Caption));
    resize(console::kForm3Size.width, console::kForm3Size.height);

    memo_ = build_memo_group(this, "Message", "grb_msg", std::move(on_clear));
}

}  // namespace kiv::gui
