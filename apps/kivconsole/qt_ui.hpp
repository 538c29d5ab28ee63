#pragma once
// The console's UI port on the three Qt windows, with Timer1 as a QTimer and
// the main window's progress bar following each command. Called on the
// window's thread only (the worker comes through the dispatcher).
#include <QString>
#include <QTimer>

#include "console/ui_port.hpp"
#include "progress_feed.hpp"

namespace kiv::gui {

class Form1Window;
class Form2Window;
class Form3Window;

// "Text|pattern|Text|pattern" as a QFileDialog filter.
QString qt_file_filter(std::string_view filter);

class QtUi final : public console::UiPort {
public:
    QtUi(Form1Window& form1, Form2Window& form2, Form3Window& form3);

    // Timer1's ticks.
    QTimer& timer1() { return timer1_; }

    Memo& memo(console::Window window) override;
    void set_text(std::string_view control, std::string_view text) override;
    std::string text(std::string_view control) const override;
    void draw_cam_image(std::string_view control, console::GreyImage grey) override;
    std::optional<std::filesystem::path> pick_file(const console::OpenFileDialog& dialog) override;
    console::MessageAnswer message_box(const console::MessageBoxRequest& box) override;
    void show_model_config_window() override;
    void show_message_window() override;
    void close_main_window() override;
    void set_commands_enabled(bool enabled) override;
    void start_timer(unsigned interval_ms) override;
    void stop_timer() override;
    void show_module_status(std::string_view text) override;
    void command_started(std::string_view button) override;
    void command_finished(std::string_view button) override;

private:
    QWidget* control(std::string_view name) const;

    Form1Window& form1_;
    Form2Window& form2_;
    Form3Window& form3_;
    QTimer timer1_;
    ProgressFeed progress_;
};

}  // namespace kiv::gui
