#include "sim/bus.hpp"

namespace kiv::sim {

void SimBus::replace(std::vector<BusDevice> new_devices) {
    devices = std::move(new_devices);
    modules.clear();
    for (auto& d : devices) {
        if (!d.module) continue;
        d.module->attach_trace(&trace, modules.size());
        modules.push_back(d.module.get());
    }
    ++generation;
}

void SimBus::update(std::uint64_t now_ms) {
    for (auto* m : modules) m->update_bus(now_ms);
}

}  // namespace kiv::sim
