#pragma once
// Shows long work's progress on stderr while a command runs, from the
// progress events the work reports: a bar redrawn in place on a terminal
// that follows escape sequences, otherwise a line per step and per five
// percent. Nothing with -v (the whole log is shown then). Several modules
// worked on at once each get lines, starting with the module's prefix.
#include <cstdio>
#include <string>

#include "fwupdate/update_progress.hpp"
#include "log/progress.hpp"

namespace kiv::tool {

class ProgressDisplay {
public:
    enum class Work { update, mode_switch };
    // `label`: the step shown before the work reports any; `prefix`: what each
    // line starts with when several modules are worked on at once.
    ProgressDisplay(Work work, std::string label, bool verbose, std::string prefix = {});
    ~ProgressDisplay();
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    // The work returned: the last state ("Done", "Failed", or "Stopped" when a
    // stop request ended it), and the bar's line ended.
    void finish(bool ok, bool stopped = false);
    // The last update step reported (an UpdateStep value), 0 before any.
    int last_step() const { return progress_.last_step(); }
    bool flash_layout() const { return progress_.flash_layout(); }

private:
    void take(const ProgressEvent& event);
    void show();
    double fraction() const;
    const std::string& step();

    Work work_;
    bool bar_;
    bool lines_;
    ProgressSink previous_;
    UpdateProgress progress_;
    std::string label_;
    std::string prefix_;
    std::string shown_;           // the step as shown: what the update's step means in its procedure
    double switch_fraction_ = 0;  // a mode switch: creeps towards the end with each wait round
    int last_percent_ = -1;
    std::string last_step_;
    bool finished_ = false;
    bool finished_label_ = false;  // label_ is the end: "Done", "Failed" or "Stopped"
};

}  // namespace kiv::tool
