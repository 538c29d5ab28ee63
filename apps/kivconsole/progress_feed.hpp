#pragma once
// Feeds the main window's progress bar while a command runs: from the
// progress events of a firmware update or a mode switch, and as a busy bar
// for every other command. The events come from the console's worker; the
// bar moves on the window's thread.
#include <QString>
#include <memory>
#include <string_view>

#include "fwupdate/update_progress.hpp"
#include "log/progress.hpp"

namespace kiv::gui {

class Form1Window;

class ProgressFeed {
public:
    explicit ProgressFeed(Form1Window& window) : window_(window) {}

    // Whether the button's command is one the bar follows.
    static bool follows(std::string_view button);
    // Runs `command` (the button's click) with the bar shown and fed.
    template <typename Command>
    void run(std::string_view button, Command command) {
        begin(button);
        command();
        end();
    }
    // On the window's thread, before the button's command starts and after it has returned.
    void begin(std::string_view button);
    void end();

private:
    void take(const ProgressEvent& event);
    // Moves the bar; from another thread, by a queued call.
    void show(int percent, const QString& step);

    Form1Window& window_;
    bool update_ = false;
    double switch_fraction_ = 0;
    QString switch_step_;
    std::unique_ptr<UpdateProgress> progress_;
    ProgressSink previous_;
};

}  // namespace kiv::gui
