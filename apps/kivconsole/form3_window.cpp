#include "form3_window.hpp"

#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "console/form_layout.hpp"
#include "memo_widget.hpp"

namespace kiv::gui {

Form3Window::Form3Window(std::function<void()> on_clear) {
    setObjectName("Form3");
    const auto caption = console::kForm3Caption;
    setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
    resize(console::kForm3Size.width, console::kForm3Size.height);

    auto* box = new QGroupBox("Message", this);
    box->setObjectName("grb_msg");
    auto* inner = new QVBoxLayout(box);
    memo_ = new MemoWidget(/*echo=*/false, box);
    memo_->setObjectName("Memo1");
    inner->addWidget(memo_);
    auto* clear = new QPushButton("Clear", box);
    clear->setObjectName("Button3");
    connect(clear, &QPushButton::clicked, this, [on_clear] { on_clear(); });
    inner->addWidget(clear, 0, Qt::AlignLeft);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(box);
}

}  // namespace kiv::gui
