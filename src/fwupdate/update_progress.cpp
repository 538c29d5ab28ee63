#include "fwupdate/update_progress.hpp"

#include <algorithm>
#include <array>

#include "log/log.hpp"
#include "platform/stop_request.hpp"

namespace kiv {

namespace {

// A flash layout update: the flash builder's install, the layout, the image's code.
constexpr double kBuilderEnd = 0.40;
constexpr double kLayoutEnd = 0.60;
constexpr double kTickStep = 0.002;  // a wait's round, as a share of its step's room

constexpr std::array<const char*, 6> kRegions{
    "Header", "Version String", "Model Config", "Calibration Table", "Update Code", "Boot Loader"};

}  // namespace

void report_update_step(UpdateStep step, std::uint32_t n, std::uint32_t of) {
    report_progress(
        {.kind = ProgressEvent::Kind::step, .step = static_cast<int>(step), .done = n, .total = of});
}

bool stop_at_safe_point() {
    if (platform::stop_level() == platform::StopLevel::none) return false;
    log_printf("Stopped on request at a safe point of the update.\r\n");
    return true;
}

double UpdateProgress::place(double local) const {
    switch (stage_) {
        case Stage::install_builder:
            return 0.02 + local * (kBuilderEnd - 0.02);
        case Stage::final_code:
            return kLayoutEnd + local * (1.0 - kLayoutEnd);
        case Stage::layout:
            return kBuilderEnd;
        case Stage::normal:
            break;
    }
    return 0.02 + local * 0.98;
}

bool UpdateProgress::advance(double to, std::string step) {
    const double before = fraction_;
    const bool new_step = step != step_;
    fraction_ = std::max(fraction_, std::min(to, 1.0));
    if (new_step) {
        step_ = std::move(step);
        step_start_ = fraction_;
    }
    return new_step || fraction_ != before;
}

bool UpdateProgress::take_step(const ProgressEvent& e) {
    last_step_ = e.step;
    // Each step: where it starts and how far its chunks and waits may carry it,
    // as shares of a normal-code update (or of the whole, in the layout's stages).
    auto at = [&](double from, double to, std::string text) {
        const bool changed = advance(place(from), std::move(text));
        step_end_ = std::max(place(to), fraction_);
        return changed;
    };
    switch (static_cast<UpdateStep>(e.step)) {
        case UpdateStep::check_type:
            return at(0.0, 0.01, "Checking the update type");
        case UpdateStep::load_builder:
            stage_ = Stage::install_builder;
            return at(0.0, 0.01, "Installing the flash builder");
        case UpdateStep::builder_running:
            stage_ = Stage::layout;
            return advance(kBuilderEnd, "The flash builder runs already");
        case UpdateStep::prepare:
            return at(0.03, 0.06, "Preparing the update");
        case UpdateStep::switch_to_update:
            return at(0.06, 0.18, "Switching to update mode");
        case UpdateStep::write_code:
            return at(0.20, 0.80, "Writing the normal code");
        case UpdateStep::code_written:
            return at(0.85, 0.86, "Normal code written and verified");
        case UpdateStep::switch_to_normal:
            return at(0.86, 0.98, "Switching to normal mode");
        case UpdateStep::write_layout: {
            stage_ = Stage::layout;
            const double n = e.total ? static_cast<double>(e.done) : 0.0;
            const double of = e.total ? static_cast<double>(e.total) : 1.0;
            const double width = kLayoutEnd - 0.02 - kBuilderEnd;
            const bool changed = advance(kBuilderEnd + width * n / of,
                                         std::string("Writing the flash layout: ") +
                                             (e.done < kRegions.size() ? kRegions[e.done] : "region"));
            step_end_ = kBuilderEnd + width * (n + 1) / of;
            return changed;
        }
        case UpdateStep::check_layout:
            step_end_ = kLayoutEnd;
            return advance(kLayoutEnd - 0.02, "Checking the flash layout CRC");
        case UpdateStep::layout_written:
            stage_ = Stage::final_code;
            step_end_ = kLayoutEnd;
            return advance(kLayoutEnd, "Flash layout written and verified");
    }
    return false;
}

bool UpdateProgress::take(const ProgressEvent& e) {
    switch (e.kind) {
        case ProgressEvent::Kind::step: {
            const bool changed = take_step(e);
            step_start_ = fraction_;  // a step may come again (the flash builder's code, then the image's)
            return changed;
        }
        case ProgressEvent::Kind::chunk:
            // The chunks fill the step's room, the last one just short of its end.
            if (e.total == 0) return false;
            return advance(step_start_ + (step_end_ - step_start_) * e.done / e.total, step_);
        case ProgressEvent::Kind::tick:
            // A wait creeps forward within its step, never past it.
            return advance(std::min(fraction_ + kTickStep, step_end_), step_);
    }
    return false;
}

void UpdateProgress::finish(bool ok) {
    if (ok) {
        fraction_ = 1.0;
        step_ = "Done";
    } else {
        step_ = "Failed";
    }
}

}  // namespace kiv
