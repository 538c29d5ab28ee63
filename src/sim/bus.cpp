/*
 * Keeps the simulated bus listing and the path numbers its devices appear under. A new listing
 * restarts the numbering; later updates let modules return and may renumber them. Path numbers and
 * devices share one index.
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
        // Taken before the push, so this is the module's index in modules, foreign interfaces not
        // counted.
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
        if (new_path_on_return && !was_on_bus && m->on_bus())
            path_numbers[i] = reuse_free_paths ? lowest_free_path_number(i) : next_path_number++;
    }
}

std::size_t SimBus::lowest_free_path_number(std::size_t returning) const {
    const auto listed = [&](std::size_t j) {
        // update holds the returning module's busy lock during this call, so this test must
        // precede the lock below.
        if (j == returning) return false;
        const SimModule* m = devices[j].module.get();
        if (!m) return true;
        std::lock_guard busy(m->busy());
        return m->on_bus();
    };
    // Ends by devices.size() - 1: with 0 and 2 listed, a returning third device gets 1.
    for (std::size_t number = 0;; ++number) {
        bool taken = false;
        for (std::size_t j = 0; j < devices.size() && !taken; ++j)
            taken = listed(j) && path_numbers[j] == number;
        if (!taken) return number;
    }
}

std::string SimBus::place_of(std::size_t position) const {
    // Throws std::out_of_range for a position past the end.
    const std::string& place = devices.at(position).place;
    return place.empty() ? "sim-" + std::to_string(position + 1) : place;
}

}  // namespace kiv::sim
