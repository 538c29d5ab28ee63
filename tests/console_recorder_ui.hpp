#pragma once
// A UI port that records what the console handlers do to the windows, for
// tests of the handlers: memo texts and the exact outcome lines, captions,
// images, dialogs, message boxes, shown windows, the timer and the buttons.
#include <array>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/form1.hpp"
#include "console/ui_port.hpp"
#include "log/memo.hpp"

namespace kiv::test {

class RecorderMemo final : public MemoText {
public:
    void append_line(std::string_view text) override {
        appended.emplace_back(text);
        MemoText::append_line(text);
    }
    void process_events() override {
        ++events_processed;
        if (on_process_events) on_process_events();
    }

    std::vector<std::string> appended;  // outcome lines exactly as written
    int events_processed = 0;
    std::function<void()> on_process_events;  // a click "while the window handles its events"
};

class RecorderUi final : public console::UiPort {
public:
    struct Box {
        std::string text;
        std::string caption;
        console::MessageButtons buttons;
    };

    RecorderMemo& recorder(console::Window w) { return memos[static_cast<std::size_t>(w)]; }
    Memo& memo(console::Window w) override { return recorder(w); }
    void set_text(std::string_view control, std::string_view text) override {
        texts.insert_or_assign(std::string(control), std::string(text));
    }
    std::string text(std::string_view control) const override {
        auto it = texts.find(control);
        return it == texts.end() ? std::string() : it->second;
    }
    void draw_cam_image(std::string_view control, console::GreyImage grey) override {
        images.insert_or_assign(std::string(control), std::vector<std::uint8_t>(grey.begin(), grey.end()));
        drawn.emplace_back(control);
    }
    std::optional<std::filesystem::path> pick_file(const console::OpenFileDialog& dialog) override {
        dialogs.emplace_back(dialog.name);
        if (files.empty()) return std::nullopt;
        auto f = files.front();
        files.pop_front();
        return f;
    }
    console::MessageAnswer message_box(const console::MessageBoxRequest& box) override {
        boxes.push_back({std::string(box.text), std::string(box.caption), box.buttons});
        return answer;
    }
    void show_model_config_window() override { ++model_config_shown; }
    void show_message_window() override { ++message_shown; }
    void close_main_window() override { main_closed = true; }
    void set_commands_enabled(bool enabled) override {
        commands_enabled = enabled;
        enabled_changes.push_back(enabled);
    }
    void start_timer(unsigned interval_ms) override {
        timer_running = true;
        timer_interval_ms = interval_ms;
    }
    void stop_timer() override { timer_running = false; }

    // A tick of Timer1, delivered as the toolkit does: only while it runs.
    void tick(console::Form1& form) {
        if (timer_running) form.Timer1Timer();
    }
    // The outcome lines of the main window, exactly as written.
    const std::vector<std::string>& outcomes() { return recorder(console::Window::main).appended; }

    std::array<RecorderMemo, 3> memos;
    std::map<std::string, std::string, std::less<>> texts;
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> images;
    std::vector<std::string> drawn;
    std::deque<std::optional<std::filesystem::path>> files;  // answers of the file dialogs
    std::vector<std::string> dialogs;
    std::vector<Box> boxes;
    console::MessageAnswer answer = console::MessageAnswer::ok;
    int model_config_shown = 0;
    int message_shown = 0;
    bool main_closed = false;
    bool commands_enabled = true;
    std::vector<bool> enabled_changes;
    bool timer_running = false;
    unsigned timer_interval_ms = 0;
};

}  // namespace kiv::test
