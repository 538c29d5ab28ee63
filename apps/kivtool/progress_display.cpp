#include "progress_display.hpp"

#include <cmath>

#include "platform/console_output.hpp"

namespace kiv::tool {

ProgressDisplay::ProgressDisplay(Work work, std::string label, bool verbose)
    : work_(work), label_(std::move(label)) {
    // A console that would show the bar's escape sequences as text gets lines too.
    const bool escapes = platform::console_takes_escapes(stderr);
    bar_ = escapes && !verbose;
    lines_ = !escapes && !verbose;
    previous_ = set_progress_sink([this](const ProgressEvent& e) {
        if (previous_) previous_(e);
        take(e);
    });
    show();
}

ProgressDisplay::~ProgressDisplay() {
    set_progress_sink(previous_);
    if (bar_ && !finished_) std::fputc('\n', stderr);
}

double ProgressDisplay::fraction() const {
    return work_ == Work::update ? progress_.fraction() : switch_fraction_;
}

const std::string& ProgressDisplay::step() const {
    if (work_ == Work::update && !progress_.step().empty()) return progress_.step();
    return label_;
}

void ProgressDisplay::take(const ProgressEvent& e) {
    if (work_ == Work::update) {
        if (progress_.take(e)) show();
        return;
    }
    if (e.kind != ProgressEvent::Kind::tick) return;
    switch_fraction_ += (0.95 - switch_fraction_) * 0.01;
    show();
}

void ProgressDisplay::finish(bool ok) {
    if (work_ == Work::update) {
        progress_.finish(ok);
    } else {
        if (ok) switch_fraction_ = 1.0;
        label_ = ok ? "Done" : "Failed";
    }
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
        const int filled = percent * kWidth / 100;
        std::fprintf(
            stderr, "\r[%s%s] %3d%%  %s\033[K", std::string(static_cast<std::size_t>(filled), '#').c_str(),
            std::string(static_cast<std::size_t>(kWidth - filled), '-').c_str(), percent, step().c_str());
        std::fflush(stderr);
    } else if (lines_ && (step() != last_step_ || percent >= last_percent_ + 5)) {
        std::fprintf(stderr, "[%3d%%] %s\n", percent, step().c_str());
    } else {
        return;
    }
    last_percent_ = percent;
    last_step_ = step();
}

}  // namespace kiv::tool
