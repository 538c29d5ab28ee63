#pragma once
// Feeds the main window's progress bar from the progress events of a
// firmware update or a mode switch, for as long as one of their buttons'
// commands runs.
#include <memory>
#include <QString>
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

private:
    void begin(std::string_view button);
    void end();
    void take(const ProgressEvent& event);

    Form1Window& window_;
    bool update_ = false;
    double switch_fraction_ = 0;
    QString switch_step_;
    std::unique_ptr<UpdateProgress> progress_;
    ProgressSink previous_;
};

}  // namespace kiv::gui
