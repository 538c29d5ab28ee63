/*
 * Builds the window by walking the layout tables: a group box gets the controls that name it, in
 * table order, and build_control keeps pointers to the memo, buttons and image labels for later
 * calls. Button presses leave through on_click_ with the control's name, while the module menu and
 * the operator's close go to form_ and do without it until bind has run. The progress bar switches
 * between percent and busy display by its range. The widgets are children of the window, so the
 * stored pointers are not deleted here.
 */
#include "form1_window.hpp"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "console/form1.hpp"
#include "console/form_layout.hpp"
#include "memo_widget.hpp"
#include "qt_text.hpp"

namespace kiv::gui {

namespace {

// Where each group box sits in the window's grid: row, column, row span,
// column span. The camera images (640 pixels wide each) take the whole width
// below the memo and the panels, so that the window fits a 1024 x 768 screen.
struct Place {
    std::string_view group;
    int row, column, rows, columns;
};
// The memo's box spans rows 0 to 3 in column 0, so four panels stack beside it in column 1.
// GroupBox2 then spans both columns of row 4, which leaves rows 5 and 6 for the loose control and
// the status line.
constexpr Place kPlaces[] = {
    {"grb_msg", 0, 0, 4, 1},   {"grb_ver_info", 0, 1, 1, 1}, {"grb_comm", 1, 1, 1, 1},
    {"GroupBox1", 2, 1, 1, 1}, {"GroupBox3", 3, 1, 1, 1},    {"GroupBox2", 4, 0, 1, 2},
};
constexpr int kResetRow = 5;
constexpr int kStatusRow = 6;
constexpr int kButtonsPerRow = 4;

}  // namespace

Form1Window::Form1Window(bool show_panels, std::function<void(std::string_view)> on_click)
    : on_click_(std::move(on_click)) {
    setObjectName("Form1");
    setWindowTitle(qstr(console::kForm1Caption));
    resize(console::kForm1Size.width, console::kForm1Size.height);

    auto* grid = new QGridLayout(this);
    for (const auto& place : kPlaces) {
        const console::GroupBox* group = nullptr;
        for (const auto& g : console::form1_groups())
            if (g.name == place.group) group = &g;
        if (!group) continue;
        auto* box = new QGroupBox(qstr(group->caption), this);
        box->setObjectName(qstr(group->name));
        auto* layout = new QGridLayout(box);
        int row = 0, column = 0;
        // Starts a new row only when the current one holds something, so a memo or image that
        // follows a full row leaves no gap.
        auto next_row = [&] {
            if (column > 0) ++row;
            column = 0;
        };
        for (const auto& c : console::form1_controls()) {
            if (c.group != group->name) continue;
            QWidget* w = build_control(c, box);
            switch (c.kind) {
                case console::ControlKind::memo:
                    next_row();
                    layout->addWidget(w, row++, 0, 1, kButtonsPerRow);
                    // Beside the memo, not in any control's place: the progress of an update or a mode
                    // switch.
                    progress_ = new QProgressBar(box);
                    progress_->setObjectName("UpdateProgress");
                    progress_->setRange(0, 100);
                    progress_->setTextVisible(true);
                    progress_->setVisible(false);
                    layout->addWidget(progress_, row++, 0, 1, kButtonsPerRow);
                    break;
                case console::ControlKind::image:
                    next_row();
                    layout->addWidget(w, row++, 0, 1, kButtonsPerRow);
                    break;
                case console::ControlKind::label:
                    next_row();
                    layout->addWidget(w, row, column++);
                    break;
                case console::ControlKind::edit:
                    // An edit fills what is left of its label's row: after a label in column 0 it
                    // starts at column 1 and spans 4 - 1 = 3 columns.
                    layout->addWidget(w, row, column, 1, kButtonsPerRow - column);
                    ++row;
                    column = 0;
                    break;
                case console::ControlKind::button:
                    layout->addWidget(w, row, column++);
                    if (column == kButtonsPerRow) next_row();
                    break;
            }
        }
        box->setVisible(show_panels);
        grid->addWidget(box, place.row, place.column, place.rows, place.columns);
    }
    // The one control directly on the window.
    for (const auto& c : console::form1_controls())
        if (c.group.empty()) grid->addWidget(build_control(c, this), kResetRow, 0, 1, 2, Qt::AlignLeft);
    grid->setColumnStretch(0, 1);

    // Which module the commands work on, and the choice among several.
    auto* menus = new QMenuBar(this);
    module_menu_ = menus->addMenu(QStringLiteral("&Module"));
    module_menu_->setObjectName("ModuleMenu");
    // Filled each time it opens, so the list, the check mark and the busy state are those of that
    // moment.
    QObject::connect(module_menu_, &QMenu::aboutToShow, this, [this] { fill_module_menu(); });
    grid->setMenuBar(menus);
    module_status_ = new QLabel(QStringLiteral("Module: no module"), this);
    module_status_->setObjectName("ModuleStatus");
    module_status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(module_status_, kStatusRow, 0, 1, 2);
}

// clear() deletes the previous actions along with their connections. Before bind there is no form_
// and the menu stays empty; since bind takes a reference, the handlers connected below can use
// form_ without a check.
void Form1Window::fill_module_menu() {
    module_menu_->clear();
    if (!form_) return;
    const std::vector<console::ModuleEntry> modules = form_->modules();
    const std::optional<console::ModuleEntry> in_use = form_->module_in_use();
    if (modules.empty()) module_menu_->addAction(QStringLiteral("No module found"))->setEnabled(false);
    for (const auto& m : modules) {
        QAction* a = module_menu_->addAction(qstr(console::module_entry_text(m)));
        a->setCheckable(true);
        a->setChecked(in_use && in_use->path == m.path);
        a->setEnabled(!form_->runner().busy());
        // The handler runs after the local list is gone, so it keeps its own copy of the path.
        const std::string path = m.path;
        QObject::connect(a, &QAction::triggered, this, [this, path] { form_->choose_module(path); });
    }
}

QWidget* Form1Window::build_control(const console::Control& c, QWidget* parent) {
    QWidget* w = nullptr;
    switch (c.kind) {
        case console::ControlKind::memo: {
            memo_ = new MemoWidget(/*echo=*/true, parent);
            w = memo_;
            break;
        }
        case console::ControlKind::button: {
            auto* b = new QPushButton(qstr(c.caption), parent);
            if (c.tag) b->setProperty("tag", c.tag);
            const std::string name(c.name);
            if (console::Form1::has_handler(name))
                QObject::connect(b, &QPushButton::clicked, b, [this, name] { on_click_(name); });
            else
                b->setEnabled(false);  // its command is not in this build
            buttons_.emplace(name, b);
            w = b;
            break;
        }
        case console::ControlKind::label: {
            auto* l = new QLabel(qstr(c.caption), parent);
            if (c.name == "Label1") {
                QFont f = l->font();
                f.setBold(true);
                f.setPointSize(f.pointSize() * 2);
                l->setFont(f);
                l->setStyleSheet("color: teal");
            }
            w = l;
            break;
        }
        case console::ControlKind::edit: {
            auto* e = new QLineEdit(qstr(c.caption), parent);
            e->setReadOnly(c.read_only);
            w = e;
            break;
        }
        case console::ControlKind::image: {
            auto* l = new QLabel(parent);
            l->setFixedSize(console::kCamImageSize.width, console::kCamImageSize.height);
            l->setScaledContents(true);  // each of the 8 lines three rows high
            images_.emplace(std::string(c.name), l);
            w = l;
            break;
        }
    }
    // QtUi::control finds the widget by this name later, so it has to match the layout table
    // exactly.
    w->setObjectName(qstr(c.name));
    return w;
}

void Form1Window::set_commands_enabled(bool enabled) {
    for (auto& [name, button] : buttons_)
        if (console::Form1::is_command_button(name)) button->setEnabled(enabled);
}

// Reads kCamWidth * kCamHeight values stored row by row: the pixel at x = 5, y = 2 comes from
// index 2 * kCamWidth + 5. A name without an image label is ignored.
void Form1Window::draw_image(std::string_view control, console::GreyImage grey) {
    auto it = images_.find(control);
    if (it == images_.end()) return;
    QImage image(static_cast<int>(console::kCamWidth), static_cast<int>(console::kCamHeight),
                 QImage::Format_RGB888);
    for (std::size_t y = 0; y < console::kCamHeight; ++y) {
        // QImage pads its lines to a multiple of four bytes, so each line's start is asked for
        // rather than computed.
        uchar* line = image.scanLine(static_cast<int>(y));
        for (std::size_t x = 0; x < console::kCamWidth; ++x) {
            const std::uint8_t v = grey[y * console::kCamWidth + x];
            line[3 * x] = line[3 * x + 1] = line[3 * x + 2] = v;
        }
    }
    it->second->setPixmap(QPixmap::fromImage(image));
    // Paints at once, so the image shows even if the caller does not return to the event loop
    // right away.
    it->second->repaint();
}

void Form1Window::show_progress(bool shown) {
    if (!progress_) return;
    if (shown) {
        // An earlier busy command leaves the range at 0 to 0, which would keep the bar moving on
        // its own.
        progress_->setRange(0, 100);
        progress_->setValue(0);
    }
    progress_->setVisible(shown);
}

void Form1Window::show_busy(const QString& step) {
    if (!progress_) return;
    progress_->setRange(0, 0);  // no known end: the bar moves on its own
    progress_->setFormat(step);
}

void Form1Window::set_progress(int percent, const QString& step) {
    if (!progress_) return;
    progress_->setRange(0, 100);
    progress_->setValue(percent);
    // The bar replaces %p by the percentage: 42 with the step "Erase" reads "42%  Erase", and an
    // empty step leaves "42%".
    progress_->setFormat(step.isEmpty() ? QString("%p%") : QString("%p%  ") + step);
}

void Form1Window::set_module_status(const QString& text) { module_status_->setText(text); }

void Form1Window::close_by_program() {
    // close() calls closeEvent before it returns, so the flag has to be set first. It is not
    // reset, so later closes do not ask either.
    closing_by_program_ = true;
    close();
}

void Form1Window::closeEvent(QCloseEvent* event) {
    // A refusal from FormCloseQuery keeps the window open, and on_close is not called. Without a
    // bound form the close goes through unasked.
    if (!closing_by_program_ && form_ && !form_->FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    if (on_close) on_close();
}

}  // namespace kiv::gui
