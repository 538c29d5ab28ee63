#pragma once
// Every operator command runs through here. While a command runs, the log lets
// the window process its events (a repaint, a click) after each message; with
// the command buttons disabled meanwhile, and a busy flag for clicks made in
// code, a second command cannot start inside the first one.
#include <functional>

#include "console/ui_port.hpp"
#include "ops/session.hpp"

namespace kiv::console {

class CommandRunner {
public:
    CommandRunner(UiPort& ui, ops::Session& session) : ui_(ui), session_(session) {}

    // Runs `command` in the session, with the command buttons disabled; false
    // (and nothing run) while another command is running.
    bool run(const std::function<void()>& command);
    bool busy() const { return busy_; }

private:
    UiPort& ui_;
    ops::Session& session_;
    bool busy_ = false;
};

}  // namespace kiv::console
