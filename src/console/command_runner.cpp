#include "console/command_runner.hpp"

namespace kiv::console {

bool CommandRunner::run(const std::function<void()>& command) {
    if (busy_) return false;
    busy_ = true;
    ui_.set_commands_enabled(false);
    // Commands report failures by result, not by exceptions; the guard still
    // keeps the buttons usable should something below throw (bad_alloc).
    struct Release {
        CommandRunner& self;
        ~Release() {
            self.busy_ = false;
            self.ui_.set_commands_enabled(true);
        }
    } release{*this};
    const ops::Session::Scope in_session(session_);
    command();
    return true;
}

}  // namespace kiv::console
