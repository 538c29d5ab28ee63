#pragma once
// The main window: every control of the layout table in its group box, built
// in code. Group boxes are shown only on the service bench; as delivered the
// window itself is never shown.
#include <QWidget>
#include <functional>
#include <map>
#include <string>

#include "console/form_layout.hpp"
#include "console/ui_port.hpp"

class QLabel;
class QProgressBar;
class QPushButton;

namespace kiv::gui {

class MemoWidget;

class Form1Window final : public QWidget {
public:
    // `on_click` receives the name of every pressed button that has a handler;
    // buttons without one are disabled.
    Form1Window(bool show_panels, std::function<void(std::string_view)> on_click);

    MemoWidget& memo() { return *memo_; }
    void set_commands_enabled(bool enabled);
    void draw_image(std::string_view control, console::GreyImage grey);
    // The progress bar beside the memo: shown while a firmware update or a
    // mode switch runs, hidden otherwise.
    void show_progress(bool shown);
    void set_progress(int percent, const QString& step);
    QProgressBar& progress_bar() { return *progress_; }
    // Called when the window closes, by the operator or by the program.
    std::function<void()> on_close;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* build_control(const console::Control& c, QWidget* parent);

    std::function<void(std::string_view)> on_click_;
    MemoWidget* memo_ = nullptr;
    QProgressBar* progress_ = nullptr;
    std::map<std::string, QPushButton*, std::less<>> buttons_;
    std::map<std::string, QLabel*, std::less<>> images_;
};

}  // namespace kiv::gui
