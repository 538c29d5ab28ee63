#pragma once
// The simulated module behind both programs' --sim: a scenario (or the default
// one), modules optionally loaded from and saved back to a state file, and the
// simulator installed as the HID backend for as long as the session lives.
// Meanwhile the built-in placeholder model configuration tables may stand in
// for absent table files: they only ever reach a simulated module. A scenario
// with "virtual_time" also installs a virtual clock for the session.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/clock.hpp"
#include "platform/hid_backend.hpp"
#include "sim/simulator.hpp"

namespace kiv::app {

class SimSession {
public:
    // `scenario`: a JSON scenario file, or empty for the default scenario.
    // `state_file`: when given and present, the modules are loaded from it.
    // Null and *error set when the scenario or the state cannot be read.
    static std::unique_ptr<SimSession> start(const std::filesystem::path& scenario,
                                             const std::filesystem::path& state_file,
                                             std::string* error);

    ~SimSession();
    SimSession(const SimSession&) = delete;
    SimSession& operator=(const SimSession&) = delete;

    // Writes the modules to the state file, if one was given.
    bool save(std::string* error) const;
    sim::Simulator& simulator() { return *sim_; }

private:
    SimSession(std::unique_ptr<sim::Simulator> sim, std::filesystem::path state_file);

    std::unique_ptr<sim::Simulator> sim_;
    std::filesystem::path state_file_;
    platform::ScopedHidBackend installed_;
    // With "virtual_time": the program's waits run on this clock.
    platform::VirtualClock virtual_clock_;
    std::unique_ptr<platform::ScopedClock> virtual_clock_installed_;
};

}  // namespace kiv::app
