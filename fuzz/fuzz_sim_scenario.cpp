// Scenario and state files of the simulated module. What parses must save and
// load again to the same state file: a state that does not survive its own
// round trip would lose a bench's module between two runs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sim/bus.hpp"
#include "sim/scenario.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kiv::sim;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<BusDevice> devices;
    std::string error;
    if (!parse_scenario(text, devices, &error)) return 0;
    SimBus bus;
    bus.replace(std::move(devices));
    const std::string saved = write_state(bus);

    std::vector<BusDevice> again;
    if (!parse_scenario(saved, again, &error)) std::abort();
    SimBus reloaded;
    reloaded.replace(std::move(again));
    if (write_state(reloaded) != saved) std::abort();
    return 0;
}
