#pragma once
// The console's UI port on a terminal, for the commands that still run the
// console's handlers (fw-update, image-info, cali, model-config): outcome
// lines and the text windows go to the tool's output, a caption or edit text
// set is printed as "control: text", files come from the command's arguments
// instead of a dialog.
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "console/ui_port.hpp"
#include "log/memo.hpp"
#include "tool_output.hpp"

namespace kiv::tool {

class TerminalUi final : public console::UiPort {
public:
    explicit TerminalUi(ToolOutput& out);

    Memo& memo(console::Window window) override;
    void set_text(std::string_view control, std::string_view text) override;
    std::string text(std::string_view control) const override;
    void draw_cam_image(std::string_view control, console::GreyImage grey) override;
    std::optional<std::filesystem::path> pick_file(const console::OpenFileDialog& dialog) override;
    console::MessageAnswer message_box(const console::MessageBoxRequest& box) override;
    void show_model_config_window() override;
    void show_message_window() override;
    void close_main_window() override { main_closed_ = true; }
    void set_commands_enabled(bool) override {}
    void start_timer(unsigned) override {}
    void stop_timer() override {}

    // The files pick_file hands out, in order; an empty queue reads as a cancelled dialog.
    void queue_file(std::filesystem::path file) { files_.push_back(std::move(file)); }
    // The last image drawn into a control (640 x 8 grey bytes), or null.
    const std::vector<std::uint8_t>* image(std::string_view control) const;
    bool main_window_closed() const { return main_closed_; }
    // Whether showing the "Model config" window prints its lines (a file can be long).
    void set_print_model_config_window(bool print) { print_model_config_ = print; }

private:
    void print_memo(const MemoText& memo);

    ToolOutput& out_;
    MemoText model_config_memo_;
    MemoText message_memo_;
    std::map<std::string, std::string, std::less<>> texts_;
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> images_;
    std::deque<std::filesystem::path> files_;
    bool main_closed_ = false;
    bool print_model_config_ = true;
};

}  // namespace kiv::tool
