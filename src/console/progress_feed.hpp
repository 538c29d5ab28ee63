#pragma once
// What the main window's progress bar shows while a command runs, for every
// front end: a firmware update or a mode switch moves it by its progress
// events (the share done and the step the module is going through), any
// other command shows it busy with the command's caption. Toolkit-free: the
// front end draws each state it is given, on its window's thread (a state
// from a command's progress events comes on the thread that reports them).
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "fwupdate/update_progress.hpp"
#include "log/progress.hpp"

namespace kiv::console {

struct ProgressState {
    bool shown = false;  // while a command runs
    bool busy = false;   // no known end: the bar moves on its own, `step` is the command's caption
    int percent = 0;     // 0 to 100, never going back during a command
    std::string step;    // what the module is going through; may be empty
};

class ProgressFeed {
public:
    using View = std::function<void(const ProgressState& state)>;
    explicit ProgressFeed(View view) : view_(std::move(view)) {}
    ProgressFeed(const ProgressFeed&) = delete;
    ProgressFeed& operator=(const ProgressFeed&) = delete;
    ~ProgressFeed();

    // Whether the button's command moves the bar by its progress (the others show it busy).
    static bool follows(std::string_view button);

    // Before the button's command starts and after it has returned. Meanwhile
    // the feed takes the progress events (and passes them on to the sink that
    // was in force, which it puts back at the end).
    void begin(std::string_view button);
    void end();

    // Runs `command` (the button's click) between begin and end, also when it throws.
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
    void take(const ProgressEvent& event);
    void show(int percent, const std::string& step);

    View view_;
    bool update_ = false;
    double switch_fraction_ = 0;
    std::string switch_step_;
    std::unique_ptr<UpdateProgress> progress_;
    ProgressSink previous_;
};

}  // namespace kiv::console
