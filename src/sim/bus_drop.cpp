// The fault of a module that drops off the bus in the middle of a command (a
// loose cable, a brown-out): the exchange it happens at is never answered
// (or, with "answered", is answered first: the module restarts right after
// it, between two exchanges), and the firmware restarts as after a reset,
// off the bus for its usual time (for good with never_return_after_reset,
// or with the drop's own for_good). Handles opened before are dead.
#include "sim/module.hpp"

namespace kiv::sim {

bool SimModule::drops_off_bus_at(std::uint8_t report) {
    auto& drop = s_.faults.drop_off_bus_at;
    if (drop.count == 0 || drop.seen >= drop.count) return false;
    if (drop.report != 0 && drop.report != report) return false;
    if (++drop.seen < drop.count) return false;
    leave_for_good_ = drop.for_good;
    request_reset();
    return !drop.answered;
}

}  // namespace kiv::sim
