#pragma once
// Feeds the main window's progress bar from the progress events of a
// firmware update or a mode switch, for as long as one of their buttons'
// commands runs. Toolkit-free: the window shows what it is given.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "fwupdate/update_progress.hpp"
#include "log/progress.hpp"

namespace kiv::wingui {

class ProgressFeed {
public:
    struct View {
        std::function<void(bool shown)> show;
        std::function<void(int percent, const std::string& step)> set;
    };
    explicit ProgressFeed(View view) : view_(std::move(view)) {}

    // Whether the button's command is one the bar follows.
    static bool follows(std::string_view button);
    // Runs `command` (the button's click) with the bar shown and fed.
    template <typename Command>
    void run(std::string_view button, Command command) {
        begin(button);
        struct End {
            ProgressFeed* feed;
            ~End() { feed->end(); }
        } end{this};
        command();
    }

private:
    void begin(std::string_view button);
    void end();
    void take(const ProgressEvent& event);

    View view_;
    bool update_ = false;
    double switch_fraction_ = 0;
    std::string switch_step_;
    std::unique_ptr<UpdateProgress> progress_;
    ProgressSink previous_;
};

}  // namespace kiv::wingui
