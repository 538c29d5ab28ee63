#include "form2_window.hpp"

#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "console/form_layout.hpp"
#include "memo_widget.hpp"

namespace kiv::gui {

Form2Window::Form2Window(std::function<void()> on_clear, QWidget* parent) : QDialog(parent) {
    setObjectName("Form2");
    const auto caption = console::kForm2Caption;
    setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
    setFixedSize(console::kForm2ClientSize.width, console::kForm2ClientSize.height);

    auto* box = new QGroupBox(":", this);
    box->setObjectName("grb_cfg");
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
