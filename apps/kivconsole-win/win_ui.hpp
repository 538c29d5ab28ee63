#pragma once
// The console's UI port on the Win32 windows, with Timer1 as a thread timer.
// Called on the window's thread only (the worker's calls come through the
// console's dispatcher).
// The windows exist only on the service bench: without them (the unattended
// console) the port keeps the memos' and controls' texts itself, exactly as
// the hidden windows would.
#include <windows.h>

#include <functional>
#include <map>
#include <string>

#include "console/progress_feed.hpp"
#include "console/ui_port.hpp"
#include "memo_edit.hpp"

namespace kiv::wingui {

class MainWindow;
class TextWindow;

class WinUi final : public console::UiPort {
public:
    // `progress` follows each command for the main window's progress bar.
    WinUi(MainWindow& form1, TextWindow& form2, TextWindow& form3, console::ProgressFeed& progress);
    ~WinUi() override;
    WinUi(const WinUi&) = delete;
    WinUi& operator=(const WinUi&) = delete;

    // Shows the memos in the windows' edits, once the windows were created.
    void attach_windows();
    // Timer1's ticks.
    std::function<void()> on_timer;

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
    void command_started(std::string_view button) override;
    void command_finished(std::string_view button) override;

private:
    static void CALLBACK timer_proc(HWND, UINT, UINT_PTR id, DWORD);

    MainWindow& form1_;
    TextWindow& form2_;
    TextWindow& form3_;
    console::ProgressFeed& progress_;
    MemoEdit memo1_;
    MemoEdit memo2_;
    MemoEdit memo3_;
    std::map<std::string, std::string, std::less<>> texts_;  // while there are no windows
    UINT_PTR timer_ = 0;
};

}  // namespace kiv::wingui
