#include "form3_window.hpp"

#include <utility>

#include "console/form_layout.hpp"
#include "memo_group.hpp"

namespace kiv::gui {

Form3Window::Form3Window(std::function<void()> on_clear) {
    setObjectName("Form3");
    const auto caption = console::kForm3Caption;
    setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
    resize(console::kForm3Size.width, console::kForm3Size.height);

    memo_ = build_memo_group(this, "Message", "grb_msg", std::move(on_clear));
}

}  // namespace kiv::gui
