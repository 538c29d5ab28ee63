#pragma once
// The main window's progress bar drawn from the console's progress feed
// (console/progress_feed.hpp) while a command runs: a firmware update or a
// mode switch by its progress, any other command as a busy bar. The
// command's progress events come from the console's worker; the bar moves on
// the window's thread.
#include <string_view>

#include "console/progress_feed.hpp"

namespace kiv::gui {

class Form1Window;

class ProgressFeed {
public:
    explicit ProgressFeed(Form1Window& window);

    // Whether the button's command moves the bar by its progress.
    static bool follows(std::string_view button) { return console::ProgressFeed::follows(button); }
    // Runs `command` (the button's click) with the bar shown and fed.
    template <typename Command>
    void run(std::string_view button, Command command) {
        feed_.run(button, command);
    }
    // On the window's thread, before the button's command starts and after it has returned.
    void begin(std::string_view button) { feed_.begin(button); }
    void end() { feed_.end(); }

private:
    // Draws `state`; from another thread, by a queued call.
    void show(const console::ProgressState& state);
    void draw(const console::ProgressState& state);

    Form1Window& window_;
    bool shown_ = false;  // on the window's thread
    console::ProgressFeed feed_;
};

}  // namespace kiv::gui
