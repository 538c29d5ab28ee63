#include "fwupdate/update_progress.hpp"

#include <algorithm>
#include <array>

namespace kiv {

namespace {

// Milestones of one normal-code update (any method) and their share of it.
// The code write has no messages of its own, so it owns the largest gap.
struct Milestone {
    std::string_view starts;
    double share;
    std::string_view step;
};
constexpr std::array<Milestone, 11> kNormalCode{{
    {"Check the FW mode", 0.03, "Checking the firmware mode"},
    {"update r", 0.05, "Preparing the update"},
    {"Switch to the update mode.", 0.08, "Switching to update mode"},
    {"Open the device again.", 0.10, "Waiting for the update code"},
    {"Wait the device reset.", -1, "Waiting for the module to restart"},
    {"Updating the firmware, please wait.", 0.20, "Writing the normal code"},
    {"Write code to the flash", 0.21, "Writing the normal code"},
    {"The normal code checksum verified.", 0.85, "Normal code verified"},
    {"The normal code checksum error.", 0.85, "Normal code checksum error"},
    {"Switch to the normal mode.", 0.88, "Switching to normal mode"},
    {"Check the Need of Default Model Config Table", 0.02, "Choosing the default model configuration"},
}};

// The flash layout's regions, in the order they are written.
constexpr std::array<std::string_view, 6> kRegions{"Header...",      "Version String...", "Model Config...",
                                                   "Calibration Table...", "Update Code...", "Boot Loader..."};

// A Flash Layout update: the flash builder's install, the layout, the image's code.
constexpr double kBuilderEnd = 0.40;
constexpr double kLayoutEnd = 0.60;
constexpr double kDotStep = 0.004;  // local share per logged dot
constexpr double kDotRoom = 0.05;   // dots never carry a step further than this

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '-' || s.front() == '>')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

}  // namespace

double UpdateProgress::place(double local) const {
    switch (stage_) {
        case Stage::install_builder: return 0.02 + local * (kBuilderEnd - 0.02);
        case Stage::final_code: return kLayoutEnd + local * (1.0 - kLayoutEnd);
        case Stage::layout: return kBuilderEnd;
        case Stage::normal: break;
    }
    return 0.02 + local * 0.98;
}

bool UpdateProgress::advance(double to, std::string_view step) {
    const double before = fraction_;
    const bool new_step = step != step_;
    fraction_ = std::max(fraction_, std::min(to, 1.0));
    if (new_step) {
        step_ = std::string(step);
        step_start_ = fraction_;
    }
    return new_step || fraction_ != before;
}

bool UpdateProgress::take_line(std::string_view line) {
    line = trim(line);
    if (line.empty()) return false;
    if (line.starts_with("Check the update type")) return advance(0.01, "Checking the update type");
    if (line.starts_with("Open the flash builder binary file")) {
        stage_ = Stage::install_builder;
        return advance(0.01, "Loading the flash builder");
    }
    if (line.starts_with("Skip to update flashbuilder") || line.starts_with("CRC =")) {
        stage_ = Stage::layout;
        return advance(kBuilderEnd, "Writing the flash layout");
    }
    for (std::size_t i = 0; i < kRegions.size(); ++i)
        if (line.starts_with(kRegions[i])) {
            const double at = kBuilderEnd + (kLayoutEnd - kBuilderEnd) * static_cast<double>(i) / kRegions.size();
            return advance(at, "Writing the flash layout: " + std::string(kRegions[i].substr(0, kRegions[i].size() - 3)));
        }
    if (line.starts_with("Check the CRC")) return advance(kLayoutEnd - 0.01, "Checking the flash layout CRC");
    if (line.find("Update Flash Layout Successfully.") != std::string_view::npos) {
        stage_ = Stage::final_code;
        return advance(kLayoutEnd, "Flash layout verified");
    }
    for (const Milestone& m : kNormalCode)
        if (line.starts_with(m.starts)) return advance(m.share < 0 ? fraction_ : place(m.share), m.step);
    return false;
}

bool UpdateProgress::feed(std::string_view message) {
    // A wait's dots move the bar a little within the step, never past its room.
    if (!message.empty() && message.find_first_not_of('.') == std::string_view::npos) {
        const double room = place(kDotRoom) - place(0);
        const double to = std::min(fraction_ + message.size() * kDotStep * (place(1) - place(0)), step_start_ + room);
        return advance(to, step_);
    }
    bool changed = false;
    std::size_t start = 0;
    while (start < message.size()) {
        std::size_t end = message.find('\n', start);
        if (end == std::string_view::npos) end = message.size();
        changed = take_line(message.substr(start, end - start)) || changed;
        start = end + 1;
    }
    return changed;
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
