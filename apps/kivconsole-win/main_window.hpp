#pragma once
// The main window: every control of the layout table in its group box, placed
// by layout_form1, with the progress bar of an update or a mode switch beside
// the memo. It exists only on the service bench; the unattended console makes
// no window at all.
#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "console/progress_feed.hpp"
#include "console/ui_port.hpp"
#include "window_layout.hpp"

namespace kiv::wingui {

class MainWindow {
public:
    // `on_click` receives the name of every pressed button that has a handler
    // (buttons without one are disabled); `on_close` runs when the operator closes the window.
    MainWindow(std::function<void(std::string_view)> on_click, std::function<void()> on_close);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates the window and its controls, hidden; false with *error when the system refused.
    bool create(std::string* error);
    HWND hwnd() const { return hwnd_; }
    // A control by its name in the layout table; null when there is none (or no window).
    HWND control(std::string_view name) const;

    void show();
    void hide();
    // Presses a command button as the operator would; false when there is no such enabled button.
    bool click(std::string_view button);
    // Runs `task` once the messages now waiting were handled.
    void post_task(std::function<void()> task);
    void set_commands_enabled(bool enabled);
    void draw_image(std::string_view control, console::GreyImage grey);
    // The progress bar beside the memo and its text, as the console's progress feed has it.
    void draw_progress(const console::ProgressState& state);

private:
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    void show_progress(bool shown);
    void set_progress(int percent, const std::string& step);
    void paint_image(const DRAWITEMSTRUCT& item);
    // The cell the captions need in the window's fonts.
    CellSize measure_cells() const;

    std::function<void(std::string_view)> on_click_;
    std::function<void()> on_close_;
    std::function<void()> posted_task_;
    HWND hwnd_ = nullptr;
    HWND progress_ = nullptr;
    HWND progress_text_ = nullptr;
    HFONT font_ = nullptr;
    HFONT title_font_ = nullptr;  // Label1, the module's name
    HBRUSH memo_brush_ = nullptr;
    std::map<std::string, HWND, std::less<>> controls_;
    std::map<int, std::string> button_ids_;
    std::map<std::string, std::array<std::uint8_t, console::kCamPixels>, std::less<>> images_;
};

}  // namespace kiv::wingui
