#include "sim/simulator.hpp"

#include <cstdio>
#include <fstream>
#include <system_error>

#include "platform/input_file.hpp"
#include "platform/output_file.hpp"
#include "platform/path_text.hpp"
#include "sim/bus.hpp"
#include "sim/scenario.hpp"
#include "sim/sim_backend.hpp"

namespace kiv::sim {

namespace {

class SimulatorImpl final : public Simulator {
public:
    SimulatorImpl(std::vector<BusDevice> devices, ScenarioSettings settings)
        : settings_(settings), backend_(bus_) {
        bus_.new_path_on_return = settings.new_path_on_return;
        bus_.places_unknown = settings.places_unknown;
        bus_.reuse_free_paths = settings.reuse_free_paths;
        bus_.replace(std::move(devices));
    }

    platform::HidBackend& backend() override { return backend_; }

    bool load_state(const std::filesystem::path& path, std::string* error) override;
    bool save_state(const std::filesystem::path& path, std::string* error) const override;

    std::size_t module_count() const override { return bus_.modules.size(); }
    // Throws std::out_of_range for an index at or beyond module_count().
    SimModule& module(std::size_t index) override { return *bus_.modules.at(index); }

    bool virtual_time() const override { return settings_.virtual_time; }
    std::size_t open_handles() const override { return backend_.open_handles(); }
    std::size_t last_answer_length() const override { return backend_.last_answer_length(); }

    const Trace& trace() const override { return bus_.trace; }
    void clear_trace() override { bus_.trace.clear(); }

private:
    ScenarioSettings settings_;
    // Must stay declared before backend_, which keeps a reference to it: members are built in this
    // order and destroyed in reverse.
    SimBus bus_;
    SimBackend backend_;
};

// A null error means that the caller wants no text.
void note_error(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// Scenario and state files are both read through here, so one size limit holds for both.
bool read_text(const std::filesystem::path& path, std::string& text, std::string* error) {
    return platform::read_input_file(path, kMaxScenarioFileBytes, text, error);
}

bool SimulatorImpl::load_state(const std::filesystem::path& path, std::string* error) {
    std::error_code ec;
    // No saved state yet: the modules stay as the scenario made them.
    if (!std::filesystem::exists(path, ec)) return true;
    std::string text;
    if (!read_text(path, text, error)) return false;
    std::vector<BusDevice> devices;
    std::string why;
    // No settings are asked for here, so virtual_time and new_path_on_return stay as the scenario
    // set them, even if the state file names other values.
    if (!parse_scenario(text, devices, &why)) {
        note_error(error, platform::path_text(path) + ": " + why);
        return false;
    }
    bus_.replace(std::move(devices));
    return true;
}

bool SimulatorImpl::save_state(const std::filesystem::path& path, std::string* error) const {
    return platform::write_output_file(path, write_state(bus_), error);
}

}  // namespace

std::unique_ptr<Simulator> Simulator::with_default_scenario() {
    return std::make_unique<SimulatorImpl>(default_devices(), ScenarioSettings{});
}

std::unique_ptr<Simulator> Simulator::from_json(const std::string& json, std::string* error) {
    std::vector<BusDevice> devices;
    ScenarioSettings settings;
    // The parser writes to error directly, as there is no file name to put in front of its text.
    if (!parse_scenario(json, devices, error, &settings)) return nullptr;
    return std::make_unique<SimulatorImpl>(std::move(devices), settings);
}

std::unique_ptr<Simulator> Simulator::from_file(const std::filesystem::path& path, std::string* error) {
    std::string text;
    if (!read_text(path, text, error)) return nullptr;
    std::vector<BusDevice> devices;
    ScenarioSettings settings;
    // Collects the parser's text so that the path can be put before it; read_text is given error
    // itself.
    std::string why;
    if (!parse_scenario(text, devices, &why, &settings)) {
        note_error(error, platform::path_text(path) + ": " + why);
        return nullptr;
    }
    return std::make_unique<SimulatorImpl>(std::move(devices), settings);
}

}  // namespace kiv::sim
