#pragma once
// Scenario files: which modules (and other HID interfaces) are on the bus,
// their identifiers, mode, firmware, timing and faults. A saved state is a
// scenario with everything spelled out, so both go through the same parser.
#include <string>
#include <vector>

#include "sim/bus.hpp"

namespace kiv::sim {

// The default bus: one module with the default state.
std::vector<BusDevice> default_devices();

// What a scenario says about the whole simulation rather than its devices.
struct ScenarioSettings {
    bool virtual_time = false;        // the program runs on a virtual clock
    bool new_path_on_return = false;  // a module that comes back is listed under a new path
    bool places_unknown = false;      // the listing gives no interface a place
    bool reuse_free_paths = false;    // ... under the lowest path number no listed interface has
};

// Parses scenario (or state) JSON; false and *error (naming the key) on bad
// JSON, an unknown key, a wrong type or an out-of-range value. `settings`, when
// given, receives the scenario's top-level settings.
bool parse_scenario(const std::string& text, std::vector<BusDevice>& out, std::string* error,
                    ScenarioSettings* settings = nullptr);

// The whole bus as JSON that parse_scenario reads back to the same state.
std::string write_state(const SimBus& bus);

}  // namespace kiv::sim
