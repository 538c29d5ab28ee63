#pragma once
// The main window: every control of the layout table in its group box, built
// in code, a "Module" menu to choose the module and a status line with the
// module in use. Group boxes are shown only on the service bench; as
// delivered the window itself is never shown.
#include <QWidget>
#include <functional>
#include <map>
#include <string>

#include "console/form_layout.hpp"
#include "console/ui_port.hpp"

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;

namespace kiv::console {
class Form1;
}

namespace kiv::gui {

class MemoWidget;

class Form1Window final : public QWidget {
public:
    // `on_click` receives the name of every pressed button that has a handler;
    // buttons without one are disabled.
    Form1Window(bool show_panels, std::function<void(std::string_view)> on_click);

    // The window's commands, closing and module menu go to `form`.
    void bind(console::Form1& form) { form_ = &form; }

    MemoWidget& memo() { return *memo_; }
    void set_commands_enabled(bool enabled);
    void draw_image(std::string_view control, console::GreyImage grey);
    // The progress bar beside the memo: shown while a command runs, hidden
    // otherwise. A firmware update or a mode switch moves it by its progress;
    // any other command shows it busy, with the command's caption.
    void show_progress(bool shown);
    void show_busy(const QString& step);
    void set_progress(int percent, const QString& step);
    QProgressBar& progress_bar() { return *progress_; }
    void set_module_status(const QString& text);
    QLabel& module_status() { return *module_status_; }
    QMenu& module_menu() { return *module_menu_; }
    // Closes the window without asking (the program's own close).
    void close_by_program();
    // Called when the window closes, by the operator or by the program.
    std::function<void()> on_close;

protected:
    // The operator's close asks the console first (Form1::FormCloseQuery).
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* build_control(const console::Control& c, QWidget* parent);
    void fill_module_menu();

    std::function<void(std::string_view)> on_click_;
    console::Form1* form_ = nullptr;
    bool closing_by_program_ = false;
    MemoWidget* memo_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* module_status_ = nullptr;
    QMenu* module_menu_ = nullptr;
    std::map<std::string, QPushButton*, std::less<>> buttons_;
    std::map<std::string, QLabel*, std::less<>> images_;
};

}  // namespace kiv::gui
