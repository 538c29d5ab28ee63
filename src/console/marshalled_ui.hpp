#pragma once
// The UI port the console's commands see while they run on the worker: every
// call goes to the window's UI port on the window's thread and returns when
// it has run there, so the texts, images and answers are exactly those of a
// command on the window's thread, in the same order. The memos' pause after a
// message stays with the worker (the window is free meanwhile), and so the
// memos here do not hand the window its events: it handles them itself.
#include <array>

#include "console/gui_dispatcher.hpp"
#include "console/ui_port.hpp"

namespace kiv::console {

class MarshalledMemo final : public Memo {
public:
    MarshalledMemo(Memo& window_memo, GuiDispatcher& gui) : memo_(window_memo), gui_(gui) {}

    std::size_t caret_line() const override;
    void replace_line(std::size_t y, std::string_view text) override;
    void append_line(std::string_view text) override;
    void clear() override;
    // Nothing: the window handles its events on its own thread.
    void process_events() override {}

private:
    Memo& memo_;
    GuiDispatcher& gui_;
};

class MarshalledUi final : public UiPort {
public:
    MarshalledUi(UiPort& window_ui, GuiDispatcher& gui);

    Memo& memo(Window window) override;
    void set_text(std::string_view control, std::string_view text) override;
    std::string text(std::string_view control) const override;
    void draw_cam_image(std::string_view control, GreyImage grey) override;
    std::optional<std::filesystem::path> pick_file(const OpenFileDialog& dialog) override;
    MessageAnswer message_box(const MessageBoxRequest& box) override;
    void show_model_config_window() override;
    void show_message_window() override;
    void close_main_window() override;
    void set_commands_enabled(bool enabled) override;
    void start_timer(unsigned interval_ms) override;
    void stop_timer() override;
    void show_module_status(std::string_view text) override;

private:
    UiPort& ui_;
    GuiDispatcher& gui_;
    std::array<MarshalledMemo, 3> memos_;
};

}  // namespace kiv::console
