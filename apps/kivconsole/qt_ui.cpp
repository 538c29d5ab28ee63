/*
 * Carries out the console's UI requests on the three windows: texts go to widgets found by name in
 * the main window, questions and file choices run modal dialogs that return only once answered,
 * and the start and end of a command drive the progress bar. The windows are held by reference and
 * must outlive this object.
 */
#include "qt_ui.hpp"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include "form1_window.hpp"
#include "form2_window.hpp"
#include "form3_window.hpp"
#include "memo_widget.hpp"
#include "platform/path_text.hpp"
#include "qt_text.hpp"

namespace kiv::gui {

// Takes the parts in pairs: "Images|*.bin;*.hex|All|*.*" becomes "Images (*.bin *.hex);;All (*)".
// A last part without a partner is dropped.
QString qt_file_filter(std::string_view filter) {
    const QStringList parts = qstr(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // "*.*" means every file; on this system many files have no dot at all.
        patterns.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

QtUi::QtUi(Form1Window& form1, Form2Window& form2, Form3Window& form3)
    : form1_(form1), form2_(form2), form3_(form3), progress_(form1) {}

// The main window leaves the switch for the return below, which also serves a value outside the
// enumerators.
Memo& QtUi::memo(console::Window window) {
    switch (window) {
        case console::Window::model_config:
            return form2_.memo();
        case console::Window::message:
            return form3_.memo();
        case console::Window::main:
            break;
    }
    return form1_.memo();
}

// Searches all levels below the main window, since controls sit inside group boxes. The result is
// null when no widget has the name; the casts in set_text and text then fail too, so set_text does
// nothing and text returns an empty string.
QWidget* QtUi::control(std::string_view name) const { return form1_.findChild<QWidget*>(qstr(name)); }

void QtUi::set_text(std::string_view name, std::string_view text) {
    QWidget* w = control(name);
    if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(qstr(text));
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setText(qstr(text));
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(qstr(text));
}

std::string QtUi::text(std::string_view name) const {
    QWidget* w = control(name);
    QString t;
    if (auto* label = qobject_cast<QLabel*>(w))
        t = label->text();
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
        t = edit->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        t = button->text();
    return t.toStdString();
}

void QtUi::draw_cam_image(std::string_view control, console::GreyImage grey) {
    form1_.draw_image(control, grey);
}

std::optional<std::filesystem::path> QtUi::pick_file(const console::OpenFileDialog& dialog) {
    const QString dir =
        QString::fromStdString(platform::path_text(console::native_relative_path(dialog.initial_dir)));
    const QString file = QFileDialog::getOpenFileName(&form1_, QString(), dir, qt_file_filter(dialog.filter));
    // Qt returns an empty string when the dialog is cancelled.
    if (file.isEmpty()) return std::nullopt;
    return platform::utf8_path(file.toStdString());
}

console::MessageAnswer QtUi::message_box(const console::MessageBoxRequest& box) {
    QMessageBox m(&form1_);
    m.setWindowTitle(box.caption.empty() ? QCoreApplication::applicationName() : qstr(box.caption));
    m.setText(qstr(box.text));
    m.setStandardButtons(box.buttons == console::MessageButtons::ok_cancel
                             ? QMessageBox::Ok | QMessageBox::Cancel
                             : QMessageBox::Ok);
    // Anything but Cancel counts as ok, so a box with just an Ok button can only answer ok.
    return m.exec() == QMessageBox::Cancel ? console::MessageAnswer::cancel : console::MessageAnswer::ok;
}

// Blocks in the dialog's own event loop until it is closed, unlike the message window below, which
// is shown and left open.
void QtUi::show_model_config_window() { form2_.exec(); }

void QtUi::show_message_window() {
    form3_.show();
    form3_.raise();
}

void QtUi::close_main_window() {
    // Goes first, so that on_close has run before the loop is told to end.
    form1_.close_by_program();
    // A hidden window that closes is not "the last window closed": end the loop here.
    QCoreApplication::quit();
}

void QtUi::set_commands_enabled(bool enabled) { form1_.set_commands_enabled(enabled); }

void QtUi::start_timer(unsigned interval_ms) {
    timer1_.setInterval(static_cast<int>(interval_ms));
    timer1_.start();
}

void QtUi::stop_timer() { timer1_.stop(); }

}  // namespace kiv::gui

namespace kiv::gui {

void QtUi::show_module_status(std::string_view text) { form1_.set_module_status(qstr(text)); }

void QtUi::command_started(std::string_view button) { progress_.begin(button); }

void QtUi::command_finished(std::string_view) { progress_.end(); }

}  // namespace kiv::gui
