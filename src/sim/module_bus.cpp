// The module's restarts and its presence on the bus.
#include "platform/clock.hpp"
#include "sim/layout.hpp"
#include "sim/module.hpp"

namespace kiv::sim {

FwMode SimModule::mode_after_restart() const {
    return header_says_update() ? FwMode::update : FwMode::normal;
}

void SimModule::restart() {
    s_.mode = boot();
    // Only a boot into normal code is looked at again, so update mode chosen by boot() stands.
    if (s_.mode == FwMode::normal && normal_code_is_flash_builder()) s_.mode = FwMode::flash_builder;
    s_.busy_reads_left = 0;
    dev_ctrl_answer_ = 0;
    model_config_read_begun_ = false;
    model_config_read_offset_ = 0;
    calibration_read_begun_ = false;
    diag_ = DiagSession{};
}

void SimModule::finish_exchange() {
    if (!reset_pending_) return;
    reset_pending_ = false;
    reset(platform::clock().now_ms());
}

void SimModule::reset(std::uint64_t now_ms) {
    const bool for_good = s_.faults.never_return_after_reset || leave_for_good_;
    // Cleared at once so that it covers this restart alone; later resets come back.
    leave_for_good_ = false;
    trace_event(TraceKind::reset_requested, now_ms);
    restart();
    if (s_.faults.stay_on_bus_on_reset) {
        // The USB device never re-enumerates, so it keeps the identifier it had.
        trace_event(TraceKind::restarted_in_place, now_ms);
        // Leaving before the epoch changes keeps handles opened earlier alive.
        return;
    }
    // Needs the mode restart() has just set. The off_bus entry below therefore already carries the
    // new identifier, while reset_requested carried the old one.
    s_.listed_id = s_.faults.return_as ? *s_.faults.return_as : id_for_mode(s_, s_.mode);
    ++epoch_;
    on_bus_ = false;
    trace_event(TraceKind::off_bus, now_ms);
    if (for_good)
        s_.gone = true;
    else
        back_at_ms_ = now_ms + s_.reset_off_bus_ms;
}

void SimModule::update_bus(std::uint64_t now_ms) {
    if (on_bus_ || s_.gone || now_ms < back_at_ms_) return;
    on_bus_ = true;
    // Stamped with the due time, not the polling time: a reset at 1000 with 300 ms off the bus is
    // traced at 1300 even when first polled at 1450.
    trace_event(TraceKind::back_on_bus, back_at_ms_);
}

}  // namespace kiv::sim
