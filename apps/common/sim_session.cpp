/*
 * Runs a simulated module for as long as a session object lives, optionally kept in a state file
 * between runs. start() builds the simulator from its scenario, takes the state file's lock, loads
 * the state and only then constructs the session, whose constructor sets up the simulation's
 * backend, placeholder allowances and clock. save() writes the state while the session still holds
 * the lock.
 */
#include "sim_session.hpp"

#include "config/algo_param.hpp"
#include "fwupdate/default_model_cfg_file.hpp"
#include "platform/output_file.hpp"
#include "platform/path_text.hpp"

namespace kiv::app {

namespace {

std::unique_ptr<SimSession> fail(SimStartError* error, SimStartError::Source source, std::string text) {
    if (error) *error = SimStartError{source, std::move(text)};
    return nullptr;
}

}  // namespace

// Without this check an empty name would pass for no name: --sim= would quietly start the default
// module and --sim-state= would keep no state. The scan starts at 1 because args[0] is the
// program's name.
std::string empty_sim_option_message(const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") break;
        const bool empty_next = i + 1 < args.size() && args[i + 1].empty();
        if (arg == "--sim=" || (arg == "--sim" && empty_next))
            return "--sim= names no scenario file: give --sim alone for the default simulated module, or "
                   "--sim=FILE.";
        if (arg == "--sim-state=" || (arg == "--sim-state" && empty_next))
            return "--sim-state needs the name of a state file.";
    }
    return {};
}

// installed_ asks the member sim_ for the backend, since the parameter `sim` has been moved from
// by then.
SimSession::SimSession(std::unique_ptr<sim::Simulator> sim, std::filesystem::path state_file,
                       std::unique_ptr<platform::FileLock> lock)
    : lock_(std::move(lock)),
      sim_(std::move(sim)),
      state_file_(std::move(state_file)),
      installed_(sim_->backend()) {
    allow_placeholder_model_cfg_tables(true);
    allow_placeholder_algo_param_def(true);
    if (sim_->virtual_time())
        virtual_clock_installed_ = std::make_unique<platform::ScopedClock>(virtual_clock_);
}

SimSession::~SimSession() {
    allow_placeholder_model_cfg_tables(false);
    allow_placeholder_algo_param_def(false);
}

// Appends to the full name, extension included: s.json gives s.json.lock in the same folder.
std::filesystem::path SimSession::lock_path(const std::filesystem::path& state_file) {
    std::filesystem::path p = state_file;
    p += ".lock";
    return p;
}

// Quotes kStateLockWaitMs, so it fits callers that pass that same wait to start(), as
// ConsoleRun::start does.
std::string SimSession::lock_wait_text(const std::filesystem::path& lock, const std::string& holder) {
    return "waiting up to " + std::to_string(kStateLockWaitMs / 1000) + " s for " +
           platform::path_text(lock) + ", which " +
           (holder.empty() ? std::string("another program") : "process " + holder) + " holds.";
}

std::unique_ptr<SimSession> SimSession::start(
    const std::filesystem::path& scenario, const std::filesystem::path& state_file, SimStartError* error,
    std::uint32_t lock_wait_ms,
    const std::function<void(const std::filesystem::path& lock, const std::string& holder)>& on_lock_wait) {
    using Source = SimStartError::Source;
    std::unique_ptr<sim::Simulator> sim;
    if (scenario.empty()) {
        sim = sim::Simulator::with_default_scenario();
    } else {
        std::string why;
        sim = sim::Simulator::from_file(scenario, &why);
        if (!sim) return fail(error, Source::scenario, "cannot use the scenario file: " + why);
    }
    std::unique_ptr<platform::FileLock> lock;
    if (!state_file.empty()) {
        // Taken before the load: what this program loads is what it saves over.
        std::string why;
        const std::filesystem::path lock_file = lock_path(state_file);
        // The wrapper adds the lock's path and lets callers leave on_lock_wait empty; calling an
        // empty std::function would throw.
        lock = platform::FileLock::acquire(lock_file, lock_wait_ms, &why, [&](const std::string& holder) {
            if (on_lock_wait) on_lock_wait(lock_file, holder);
        });
        // Leftover copies are removed only once the lock is held; before that, one could belong to
        // another program still saving.
        if (!lock)
            return fail(error, Source::state_file,
                        "cannot use the state file " + platform::path_text(state_file) + ": " + why);
        // A program killed in the middle of its save may have left its copy behind.
        platform::remove_left_temporaries(state_file);
        if (!sim->load_state(state_file, &why))  // a missing file is a fresh start
            return fail(error, Source::state_file, "cannot load the simulator state: " + why);
    }
    // The lock moves into the session and so outlasts this call; on a failed return after it was
    // taken, it goes with the local variable.
    return std::unique_ptr<SimSession>(new SimSession(std::move(sim), state_file, std::move(lock)));
}

// No state file counts as saved, so callers need not ask first.
bool SimSession::save(std::string* error) const {
    if (state_file_.empty()) return true;
    std::string why;
    if (sim_->save_state(state_file_, &why)) return true;
    if (error) *error = "cannot save the simulator state: " + why;
    return false;
}

}  // namespace kiv::app
