/*
 * Turns progress events into a bar or into lines on stderr. The constructor picks the form and
 * installs a sink that hands each event to the sink it replaced before taking it itself; the
 * destructor puts the replaced sink back. An event reaches take, which moves the progress on and
 * calls show, and show prints only when enough has changed since the last output. finish belongs
 * after the work has returned and before destruction.
 */
#include "progress_display.hpp"

#include <cmath>
#include <utility>

#include "platform/console_output.hpp"

namespace kiv::tool {

ProgressDisplay::ProgressDisplay(Work work, std::string label, bool verbose, std::string prefix)
    : work_(work), label_(std::move(label)), prefix_(std::move(prefix)) {
    // A console that would show the bar's escape sequences as text gets lines
    // too, and so does each of several modules.
    const bool escapes = prefix_.empty() && platform::console_takes_escapes(stderr);
    // With -v both flags are false, and show then prints nothing.
    bar_ = escapes && !verbose;
    lines_ = !escapes && !verbose;
    // The sink holds `this`, so the object must stay where it is until the destructor has replaced
    // the sink. Displays that overlap must end in the reverse order of their start.
    previous_ = set_progress_sink([this](const ProgressEvent& e) {
        if (previous_) previous_(e);
        take(e);
    });
    show();
}

ProgressDisplay::~ProgressDisplay() {
    set_progress_sink(previous_);
    // Without finish the cursor still stands on the bar's line, and the next output would run into
    // it.
    if (bar_ && !finished_) std::fputc('\n', stderr);
}

double ProgressDisplay::fraction() const {
    return work_ == Work::update ? progress_.fraction() : switch_fraction_;
}

namespace {
// While the flash builder is installed, its code goes in as the module's
// normal code: the steps say so, not that the image's normal code is written.
std::string builder_step(const std::string& step) {
    if (step == "Preparing the update") return "Preparing the flash builder installation";
    if (step == "Switching to update mode") return "Switching to update mode to install the flash builder";
    if (step == "Writing the normal code") return "Writing the flash builder";
    if (step == "Normal code written and verified") return "Flash builder written and verified";
    if (step == "Switching to normal mode") return "Starting the flash builder";
    return step;
}
}  // namespace

const std::string& ProgressDisplay::step() {
    if (finished_label_) return label_;
    if (work_ != Work::update || progress_.step().empty()) return label_;
    // Kept in a member because the function returns a reference; the next call may overwrite it.
    shown_ = progress_.installing_builder() ? builder_step(progress_.step()) : progress_.step();
    return shown_;
}

void ProgressDisplay::take(const ProgressEvent& e) {
    if (work_ == Work::update) {
        if (progress_.take(e)) show();
        return;
    }
    if (e.kind != ProgressEvent::Kind::tick) return;
    // Each tick covers a hundredth of what is left to 0.95: 0, 0.0095, 0.0189 and so on. The bar
    // slows down as it nears 95% and leaves 100% to finish.
    switch_fraction_ += (0.95 - switch_fraction_) * 0.01;
    show();
}

void ProgressDisplay::finish(bool ok, bool stopped) {
    if (work_ == Work::update) {
        progress_.finish(ok);
    } else if (ok) {
        switch_fraction_ = 1.0;
    }
    label_ = ok ? "Done" : stopped ? "Stopped" : "Failed";
    // Set before show, or step() would still give the update's last step instead of the end label.
    finished_label_ = true;
    show();
    if (bar_) std::fputc('\n', stderr);
    std::fflush(stderr);
    finished_ = true;
}

void ProgressDisplay::show() {
    const int percent = static_cast<int>(std::floor(fraction() * 100.0));
    if (bar_) {
        if (percent == last_percent_ && step() == last_step_) return;
        constexpr int kWidth = 30;
        // Rounded down: 50% fills 15 of 30 cells, 99% fills 29, and only 100% fills them all.
        const int filled = percent * kWidth / 100;
        std::fprintf(
            stderr, "\r[%s%s] %3d%%  %s\033[K", std::string(static_cast<std::size_t>(filled), '#').c_str(),
            std::string(static_cast<std::size_t>(kWidth - filled), '-').c_str(), percent, step().c_str());
        std::fflush(stderr);
    } else if (lines_ && (step() != last_step_ || percent >= last_percent_ + 5)) {
        // The last percentage moves on only when something is printed, so small advances add up:
        // after a line at 12%, the same step gets its next line at 17%.
        std::fprintf(stderr, "%s[%3d%%] %s\n", prefix_.c_str(), percent, step().c_str());
    } else {
        return;
    }
    last_percent_ = percent;
    last_step_ = step();
}

}  // namespace kiv::tool
