/*
 * Swaps in a new device list and rebuilds the module pointers and path numbers that depend on it;
 * later updates let modules return to the bus, under fresh numbers if so configured.
 */
#include "sim/bus.hpp"

namespace kiv::sim {

void SimBus::replace(std::vector<BusDevice> new_devices) {
    devices = std::move(new_devices);
    modules.clear();
    path_numbers.clear();
    for (std::size_t i = 0; i < devices.size(); ++i) path_numbers.push_back(i);
    next_path_number = devices.size();
    for (auto& d : devices) {
        if (!d.module) continue;
        // The index counts modules alone: a module listed after one foreign interface gets 0.
        d.module->attach_trace(&trace, modules.size());
        modules.push_back(d.module.get());
    }
    ++generation;
}

void SimBus::update(std::uint64_t now_ms) {
    for (std::size_t i = 0; i < devices.size(); ++i) {
        SimModule* m = devices[i].module.get();
        if (!m) continue;
        std::lock_guard busy(m->busy());
        const bool was_on_bus = m->on_bus();
        m->update_bus(now_ms);
        // With three devices numbered 0 to 2, the first module to return gets 3, the next 4.
        if (new_path_on_return && !was_on_bus && m->on_bus()) path_numbers[i] = next_path_number++;
    }
}

std::string SimBus::place_of(std::size_t position) const {
    const std::string& place = devices.at(position).place;
    return place.empty() ? "sim-" + std::to_string(position + 1) : place;
}

}  // namespace kiv::sim
