#pragma once
// How far a firmware update has got. The procedures report their steps
// (report_update_step), the code writers their chunks and the waits their
// rounds, all as progress events; a front end installs a progress sink, hands
// each event to an UpdateProgress and shows the result.
#include <cstdint>
#include <string>

#include "log/progress.hpp"

namespace kiv {

// The steps of an update, as the procedures report them.
enum class UpdateStep : int {
    check_type = 1,    // settling the update type
    load_builder,      // a flash layout update: loading and installing the flash builder
    builder_running,   // the module already runs the flash builder
    prepare,           // reading what the update carries over
    switch_to_update,  // switching to update mode (the module restarts)
    write_code,        // writing the normal code, chunk by chunk, then its check
    code_written,      // the normal code is written and verified
    switch_to_normal,  // back to normal mode (the module restarts)
    write_layout,      // a flash layout region; the event's done/total: region n of m
    check_layout,      // the flash layout's CRC check
    layout_written,    // the flash layout is written and verified
};

// Reports a step to the progress sink.
void report_update_step(UpdateStep step, std::uint32_t n = 0, std::uint32_t of = 0);

// The update's safe points: where it may stop on request (a signal) without
// leaving anything half written. True when a stop was requested; logs that
// the update stops here.
bool stop_at_safe_point();

class UpdateProgress {
public:
    // Takes one event; true when the share done or the step changed.
    bool take(const ProgressEvent& event);
    // The update has returned: all done, or stopped where it was.
    void finish(bool ok);

    // 0 to 1, never decreasing.
    double fraction() const { return fraction_; }
    // What the module is going through now, e.g. "Writing the normal code".
    const std::string& step() const { return step_; }
    // The last step reported, 0 before any.
    int last_step() const { return last_step_; }
    // Whether a flash layout update is under way (the flash builder's stages).
    bool flash_layout() const { return stage_ != Stage::normal; }
    // Whether the steps now shown install the flash builder (its code goes in as normal code).
    bool installing_builder() const { return stage_ == Stage::install_builder; }

private:
    // Where a normal-code update's share `local` (0 to 1) lands in the whole update.
    double place(double local) const;
    bool advance(double to, std::string step);
    bool take_step(const ProgressEvent& event);

    enum class Stage { normal, install_builder, layout, final_code };
    Stage stage_ = Stage::normal;
    double fraction_ = 0;
    double step_start_ = 0;  // where the current step began
    double step_end_ = 0;    // how far its chunks and waits may carry it
    std::string step_;
    int last_step_ = 0;
};

}  // namespace kiv
