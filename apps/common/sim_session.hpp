#pragma once
// The simulated module behind both programs' --sim: a scenario (or the default
// one), modules optionally loaded from and saved back to a state file, and the
// simulator installed as the HID backend for as long as the session lives.
// Meanwhile the built-in placeholder model configuration tables may stand in
// for absent table files, and the placeholder algorithm parameter names for
// the product's: they only ever reach a simulated module. A scenario
// with "virtual_time" also installs a virtual clock for the session.
//
// A state file is one program's at a time: the session holds an exclusive
// lock on "FILE.lock" from before the load until it ends, so that two
// programs on one state file run one after the other and neither's changes
// are lost. The lock is waited for before a scenario's virtual clock is installed.
// Once it is held, what a program killed in the middle of its save left
// beside the state file (the writer's temporary copy) is removed.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/file_lock.hpp"
#include "platform/hid_backend.hpp"
#include "sim/simulator.hpp"

namespace kiv::app {

// Why a session did not start: the scenario (a usage error) or the state file.
struct SimStartError {
    enum class Source { scenario, state_file };
    Source source = Source::scenario;
    std::string text;
};

// The arguments' --sim and --sim-state with an empty value ("--sim=",
// "--sim ''", "--sim-state="): each names no file, and neither the default
// scenario nor the system's own devices may silently stand in for it. The
// usage message for the first one found (before any "--"), or empty.
std::string empty_sim_option_message(const std::vector<std::string>& args);

class SimSession {
public:
    // How long a program waits for another one to finish with the state file.
    static constexpr std::uint32_t kStateLockWaitMs = 30000;

    // `scenario`: a JSON scenario file, or empty for the default scenario.
    // `state_file`: when given, locked, and when present, the modules are loaded from it.
    // Null and *error set when the scenario or the state cannot be read or locked.
    // `on_lock_wait` is told once when another program holds the state file's
    // lock: the lock file and the holder's process id (empty when unknown).
    static std::unique_ptr<SimSession> start(
        const std::filesystem::path& scenario, const std::filesystem::path& state_file, SimStartError* error,
        std::uint32_t lock_wait_ms = kStateLockWaitMs,
        const std::function<void(const std::filesystem::path& lock, const std::string& holder)>&
            on_lock_wait = {});

    ~SimSession();
    SimSession(const SimSession&) = delete;
    SimSession& operator=(const SimSession&) = delete;

    // Writes the modules to the state file, if one was given.
    bool save(std::string* error) const;
    sim::Simulator& simulator() { return *sim_; }

    // The lock file that guards `state_file`.
    static std::filesystem::path lock_path(const std::filesystem::path& state_file);
    // What a program says when it starts to wait for `lock` (on_lock_wait's
    // arguments): "waiting up to 30 s for LOCK, which process N holds."
    static std::string lock_wait_text(const std::filesystem::path& lock, const std::string& holder);

private:
    SimSession(std::unique_ptr<sim::Simulator> sim, std::filesystem::path state_file,
               std::unique_ptr<platform::FileLock> lock);

    std::unique_ptr<platform::FileLock> lock_;  // released last, after the save
    std::unique_ptr<sim::Simulator> sim_;
    std::filesystem::path state_file_;
    platform::ScopedHidBackend installed_;
    // With "virtual_time": the program's waits run on this clock.
    platform::VirtualClock virtual_clock_;
    std::unique_ptr<platform::ScopedClock> virtual_clock_installed_;
};

}  // namespace kiv::app
