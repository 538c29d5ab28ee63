/*
 * Turns a command's progress events into ProgressState values for the view. begin installs a sink
 * for update and mode switch buttons, take converts each event, and end restores the earlier sink
 * and hides the bar with a default state. progress_ doubles as the sign that the sink is
 * installed, so other commands leave the sink alone. Each begin for a followed button needs its
 * end before the next begin.
 */
#include "console/progress_feed.hpp"

#include <cmath>

#include "console/form_layout.hpp"

namespace kiv::console {

namespace {
// The firmware update buttons (Normal, Builder) and the mode switch buttons (Set Normal, Set Update).
bool is_update(std::string_view button) { return button == "Button8" || button == "Button15"; }
bool is_switch(std::string_view button) { return button == "Button9" || button == "Button10"; }
}  // namespace

ProgressFeed::~ProgressFeed() {
    // The installed sink captures this, so it must be gone before the object is. After end()
    // progress_ is null and nothing is restored twice.
    if (progress_) set_progress_sink(previous_);
}

bool ProgressFeed::follows(std::string_view button) { return is_update(button) || is_switch(button); }

void ProgressFeed::begin(std::string_view button) {
    if (!follows(button)) {
        // A button that is not in the layout still shows the busy bar, with an empty caption.
        const Control* control = form1_control(button);
        view_({.shown = true, .busy = true, .step = control ? std::string(control->caption) : std::string()});
        return;
    }
    update_ = is_update(button);
    progress_ = std::make_unique<UpdateProgress>();
    switch_fraction_ = 0;
    switch_step_ = button == "Button10" ? "Switching to update mode" : "Switching to normal mode";
    // Installed after the fields above are set, so that the first event finds them ready. The
    // earlier sink gets each event first.
    previous_ = set_progress_sink([this](const ProgressEvent& e) {
        if (previous_) previous_(e);
        take(e);
    });
    show(0, update_ ? std::string() : switch_step_);
}

void ProgressFeed::end() {
    if (progress_) {
        // The sink is replaced before progress_ is released, because take() uses it during an
        // update.
        set_progress_sink(previous_);
        previous_ = nullptr;
        progress_.reset();
    }
    view_({});
}

void ProgressFeed::show(int percent, const std::string& step) {
    view_({.shown = true, .percent = percent, .step = step});
}

void ProgressFeed::take(const ProgressEvent& e) {
    if (update_) {
        // An event that UpdateProgress does not accept causes no redraw.
        if (!progress_->take(e)) return;
        show(static_cast<int>(std::floor(progress_->fraction() * 100.0)), progress_->step());
        return;
    }
    if (e.kind != ProgressEvent::Kind::tick) return;
    // A mode switch is one wait for the module to restart: creep towards the end.
    switch_fraction_ += (0.95 - switch_fraction_) * 0.01;
    // Each tick covers a hundredth of the distance left to 0.95: the first gives 0.0095, shown as
    // 0, the second about 0.0189, shown as 1. The bar slows down and stays short of 100 however
    // long the restart takes.
    show(static_cast<int>(std::floor(switch_fraction_ * 100.0)), switch_step_);
}

}  // namespace kiv::console
