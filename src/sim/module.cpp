#include "sim/module.hpp"

#include <algorithm>
#include <vector>

#include "sim/layout.hpp"
#include "sim/reports.hpp"

namespace kiv::sim {

UsbId id_for_mode(const ModuleState& s, FwMode mode) {
    switch (mode) {
        case FwMode::update:
            return s.update_id;
        case FwMode::flash_builder:
            return s.flash_builder_id;
        case FwMode::normal:
            break;
    }
    // Normal mode lands here through its break, and so would a value outside the three
    // enumerators.
    return s.normal_id;
}

const char* mode_name(FwMode mode) {
    switch (mode) {
        case FwMode::update:
            return "update";
        case FwMode::flash_builder:
            return "flash_builder";
        case FwMode::normal:
            break;
    }
    return "normal";
}

std::optional<FwMode> mode_from_name(const std::string& name) {
    if (name == "normal") return FwMode::normal;
    if (name == "update") return FwMode::update;
    if (name == "flash_builder") return FwMode::flash_builder;
    return std::nullopt;
}

// A short or empty saved area is padded with 0xFF and a longer one is cut, so header() can take
// its span at a fixed offset.
SimModule::SimModule(ModuleState state) : s_(std::move(state)) {
    s_.flash.resize(kFlashSize, 0xFF);
    s_.device_info.resize(kDeviceInfoSize, 0xFF);
    on_bus_ = !s_.gone;
}

std::span<std::uint8_t> SimModule::header() {
    return std::span<std::uint8_t>(s_.device_info).subspan(devinfo::header, hdr::size);
}

std::span<const std::uint8_t> SimModule::header() const {
    return std::span<const std::uint8_t>(s_.device_info).subspan(devinfo::header, hdr::size);
}

bool SimModule::header_says_update() const { return (header()[hdr::mode_byte] & 1u) != 0; }

void SimModule::attach_trace(Trace* trace, std::size_t index) {
    trace_ = trace;
    index_ = index;
}

bool SimModule::rejects(std::uint8_t report, bool set) const {
    return std::any_of(s_.faults.reject.begin(), s_.faults.reject.end(),
                       [&](const RejectRule& r) { return r.report == report && (set ? r.set : r.get); });
}

SimModule::Outcome SimModule::set_report(std::span<const std::uint8_t> report) {
    if (s_.faults.not_connected_exchanges > 0) {
        --s_.faults.not_connected_exchanges;
        return Outcome::not_connected;
    }
    if (report.empty() || report.size() != report_length(report[0])) return Outcome::rejected;
    if (drops_off_bus_at(report[0])) return Outcome::not_connected;
    if (rejects(report[0], true)) return Outcome::rejected;
    if (!dispatch_set(report)) return Outcome::rejected;
    note_write();
    // A module that restarts off the bus may be gone before its answer is
    // delivered; the request has still taken effect.
    if (reset_pending_ && s_.faults.reset_answer_lost && !s_.faults.stay_on_bus_on_reset)
        return Outcome::answer_lost;
    return Outcome::ok;
}

SimModule::Outcome SimModule::get_report(std::span<std::uint8_t> report) {
    if (s_.faults.not_connected_exchanges > 0) {
        --s_.faults.not_connected_exchanges;
        return Outcome::not_connected;
    }
    if (report.empty() || report.size() != report_length(report[0])) return Outcome::rejected;
    if (drops_off_bus_at(report[0])) return Outcome::not_connected;
    if (rejects(report[0], false)) return Outcome::rejected;
    // The answer is the module's report alone: nothing of the host's buffer
    // survives, except behind an answer cut short.
    std::vector<std::uint8_t> answer(report.size(), 0);
    answer[0] = report[0];
    if (!dispatch_get(answer)) return Outcome::rejected;
    // Counted only once a handler has answered, so refused gets do not advance the short-read
    // fault. If 10 of 1024 bytes are delivered, the caller's bytes from 10 on keep their old
    // content.
    answered_length_ = delivered_length(report[0], answer.size());
    std::copy_n(answer.begin(), answered_length_, report.begin());
    return answered_length_ < report.size() ? Outcome::short_answer : Outcome::ok;
}

// Reloads the counter and does not add to it: with a setting of 3, two writes in a row leave 3
// busy reads, not 6.
void SimModule::note_write() { s_.busy_reads_left = s_.faults.busy_reads_after_write; }

void SimModule::trace_event(TraceKind kind, std::uint64_t time_ms) {
    if (!trace_) return;
    TraceEntry e;
    e.time_ms = time_ms;
    e.module = index_;
    e.kind = kind;
    e.vendor = s_.listed_id.vendor;
    e.product = s_.listed_id.product;
    trace_->add(std::move(e));
}

}  // namespace kiv::sim
