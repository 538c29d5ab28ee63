#pragma once
// What a console command needs from the windows. The handlers are written
// against this port only, so they stay free of any toolkit: the Qt console,
// the terminal tool and the tests each implement it. The port is called on
// the window's thread only: a command running on the console's worker reaches
// it through console/marshalled_ui.hpp.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "log/memo.hpp"

namespace kiv::console {

// Form1 the main window, Form2 the model configuration window, Form3 the message window.
enum class Window { main, model_config, message };

// A camera image: 8 lines of 640 grey pixels, one byte a pixel, line by line.
inline constexpr std::size_t kCamWidth = 640;
inline constexpr std::size_t kCamHeight = 8;
inline constexpr std::size_t kCamPixels = kCamWidth * kCamHeight;
using GreyImage = std::span<const std::uint8_t, kCamPixels>;

// A file-open dialog of the main window. The filter uses the "Text|pattern|Text|pattern"
// form and the initial folder is relative to the working directory with '\\' separators;
// the front ends translate both to their own conventions.
struct OpenFileDialog {
    std::string_view name;
    std::string_view filter;
    std::string_view initial_dir;
};
inline constexpr OpenFileDialog open_bin_file{"open_bin_file", "Bin files(*.bin)|*.bin|All files(*.*)|*.*",
                                              ".\\bin"};
inline constexpr OpenFileDialog open_txt_file{"open_txt_file", "Txt files(*.txt)|*.txt", "."};

enum class MessageButtons { ok, ok_cancel };
enum class MessageAnswer { ok, cancel };

struct MessageBoxRequest {
    std::string_view text;
    std::string_view caption;  // empty: the application's title
    MessageButtons buttons = MessageButtons::ok;
};

class UiPort {
public:
    virtual ~UiPort() = default;

    // The memo of a window: outcome lines go to the main one through append_line.
    virtual Memo& memo(Window window) = 0;
    // Caption of a label or button, or text of an edit, by control name ("Label1", "edt_boot").
    virtual void set_text(std::string_view control, std::string_view text) = 0;
    virtual std::string text(std::string_view control) const = 0;
    // Paints a grey image into "img_cam_l" or "img_cam_r".
    virtual void draw_cam_image(std::string_view control, GreyImage grey) = 0;
    // The file the operator chose; nothing when the dialog was cancelled.
    virtual std::optional<std::filesystem::path> pick_file(const OpenFileDialog& dialog) = 0;
    virtual MessageAnswer message_box(const MessageBoxRequest& box) = 0;
    // Form2, modally: returns when the operator closed it.
    virtual void show_model_config_window() = 0;
    // Form3, without blocking: the main window stays usable.
    virtual void show_message_window() = 0;
    // Closing the main window ends the program.
    virtual void close_main_window() = 0;
    // Enables or disables every command button (not the memo's "Clear" buttons).
    virtual void set_commands_enabled(bool enabled) = 0;
    // Timer1: a repeating timer whose ticks run Form1::Timer1Timer.
    virtual void start_timer(unsigned interval_ms) = 0;
    virtual void stop_timer() = 0;
    // The main window's status line: the module the commands work on. A front
    // end without one ignores it.
    virtual void show_module_status(std::string_view text) { (void)text; }
    // A button's command is about to start, and has returned (its progress bar).
    virtual void command_started(std::string_view button) { (void)button; }
    virtual void command_finished(std::string_view button) { (void)button; }
};

// A '\\'-separated relative path from a dialog setting as a native path.
std::filesystem::path native_relative_path(std::string_view windows_style);

}  // namespace kiv::console
