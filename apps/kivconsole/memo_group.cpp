/*
 * Nests the memo and the button in a group box and gives the window a layout that the box fills,
 * so the window must not have a layout yet.
 */
#include "memo_group.hpp"

#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "memo_widget.hpp"

namespace kiv::gui {

MemoWidget* build_memo_group(QWidget* window, const char* caption, const char* box_name,
                             std::function<void()> on_clear) {
    auto* box = new QGroupBox(caption, window);
    box->setObjectName(box_name);
    auto* inner = new QVBoxLayout(box);
    auto* memo = new MemoWidget(/*echo=*/false, box);
    memo->setObjectName("Memo1");
    inner->addWidget(memo);
    auto* clear = new QPushButton("Clear", box);
    clear->setObjectName("Button3");
    // The handler is kept in the connection, which ends when the window or the button is
    // destroyed.
    QObject::connect(clear, &QPushButton::clicked, window, [on_clear] { on_clear(); });
    inner->addWidget(clear, 0, Qt::AlignLeft);

    auto* outer = new QVBoxLayout(window);
    outer->addWidget(box);
    return memo;
}

}  // namespace kiv::gui
