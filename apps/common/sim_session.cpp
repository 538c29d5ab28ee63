#include "sim_session.hpp"

#include <system_error>

#include "fwupdate/default_model_cfg_file.hpp"

namespace kiv::app {

SimSession::SimSession(std::unique_ptr<sim::Simulator> sim, std::filesystem::path state_file)
    : sim_(std::move(sim)), state_file_(std::move(state_file)), installed_(sim_->backend()) {
    allow_placeholder_model_cfg_tables(true);
    if (sim_->virtual_time()) virtual_clock_installed_ = std::make_unique<platform::ScopedClock>(virtual_clock_);
}

SimSession::~SimSession() { allow_placeholder_model_cfg_tables(false); }

std::unique_ptr<SimSession> SimSession::start(const std::filesystem::path& scenario,
                                              const std::filesystem::path& state_file,
                                              std::string* error) {
    std::unique_ptr<sim::Simulator> sim;
    if (scenario.empty()) {
        sim = sim::Simulator::with_default_scenario();
    } else {
        std::string why;
        sim = sim::Simulator::from_file(scenario, &why);
        if (!sim) {
            if (error) *error = "cannot use scenario " + scenario.string() + ": " + why;
            return nullptr;
        }
    }
    std::error_code ec;
    if (!state_file.empty() && std::filesystem::exists(state_file, ec)) {
        std::string why;
        if (!sim->load_state(state_file, &why)) {
            if (error) *error = "cannot load simulator state " + state_file.string() + ": " + why;
            return nullptr;
        }
    }
    return std::unique_ptr<SimSession>(new SimSession(std::move(sim), state_file));
}

bool SimSession::save(std::string* error) const {
    if (state_file_.empty()) return true;
    std::string why;
    if (sim_->save_state(state_file_, &why)) return true;
    if (error) *error = "cannot save simulator state " + state_file_.string() + ": " + why;
    return false;
}

}  // namespace kiv::app
