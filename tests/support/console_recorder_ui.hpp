#pragma once
// A UI port that records what the console handlers do to the windows, for
// tests of the handlers: memo texts and the exact outcome lines, captions,
// images, dialogs, message boxes, shown windows, the timer, the buttons and
// the module status line; and whether anything reached them off the thread
// that created them (the window's thread).
#include <array>
#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/form1.hpp"
#include "console/ui_port.hpp"
#include "log/memo.hpp"

namespace kiv::test {

// Counts the calls that come from another thread than the one that created it.
class ThreadWatch {
public:
    void note() const {
        if (std::this_thread::get_id() != owner_) ++off_thread_;
    }
    int off_thread_calls() const { return off_thread_; }

private:
    std::thread::id owner_ = std::this_thread::get_id();
    mutable std::atomic<int> off_thread_{0};
};

class RecorderMemo final : public MemoText {
public:
    std::size_t caret_line() const override {
        watch.note();
        return MemoText::caret_line();
    }
    void replace_line(std::size_t y, std::string_view text) override {
        watch.note();
        MemoText::replace_line(y, text);
    }
    void append_line(std::string_view text) override {
        watch.note();
        appended.emplace_back(text);
        MemoText::append_line(text);
    }
    void clear() override {
        watch.note();
        MemoText::clear();
    }
    void process_events() override {
        ++events_processed;
        if (on_process_events) on_process_events();
    }

    ThreadWatch watch;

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
        watch.note();
        texts.insert_or_assign(std::string(control), std::string(text));
    }
    std::string text(std::string_view control) const override {
        watch.note();
        auto it = texts.find(control);
        return it == texts.end() ? std::string() : it->second;
    }
    void draw_cam_image(std::string_view control, console::GreyImage grey) override {
        watch.note();
        images.insert_or_assign(std::string(control), std::vector<std::uint8_t>(grey.begin(), grey.end()));
        drawn.emplace_back(control);
    }
    std::optional<std::filesystem::path> pick_file(const console::OpenFileDialog& dialog) override {
        watch.note();
        dialogs.emplace_back(dialog.name);
        if (files.empty()) return std::nullopt;
        auto f = files.front();
        files.pop_front();
        return f;
    }
    console::MessageAnswer message_box(const console::MessageBoxRequest& box) override {
        watch.note();
        boxes.push_back({std::string(box.text), std::string(box.caption), box.buttons});
        return answer;
    }
    void show_model_config_window() override { ++model_config_shown; }
    void show_message_window() override { ++message_shown; }
    void close_main_window() override {
        watch.note();
        main_closed = true;
    }
    void set_commands_enabled(bool enabled) override {
        watch.note();
        commands_enabled = enabled;
        enabled_changes.push_back(enabled);
    }
    void start_timer(unsigned interval_ms) override {
        timer_running = true;
        timer_interval_ms = interval_ms;
    }
    void stop_timer() override { timer_running = false; }
    void show_module_status(std::string_view text) override {
        watch.note();
        module_status = text;
    }

    // A tick of Timer1, delivered as the toolkit does: only while it runs.
    void tick(console::Form1& form) {
        if (timer_running) form.Timer1Timer();
    }
    // Calls of the port or its memos from another thread than the one that created them.
    int off_thread_calls() const {
        int n = watch.off_thread_calls();
        for (const auto& m : memos) n += m.watch.off_thread_calls();
        return n;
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
    std::string module_status;
    ThreadWatch watch;
};

}  // namespace kiv::test
