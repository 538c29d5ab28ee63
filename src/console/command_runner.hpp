#pragma once
// Every operator command runs through here, one at a time, with the command
// buttons disabled meanwhile and a busy flag for clicks made in code.
//
// With a dispatcher (the console's windows) each command runs on a worker
// thread of its own, so the window stays alive: it repaints, moves its
// progress bar and answers a close while the command waits on the module.
// The worker reaches the windows through the dispatcher (MarshalledUi).
// Without one (the terminal tool, the handlers' tests) the command runs on
// the calling thread, as a plain call.
#include <exception>
#include <functional>
#include <thread>

#include "console/gui_dispatcher.hpp"
#include "console/ui_port.hpp"
#include "ops/session.hpp"

namespace kiv::console {

class CommandRunner {
public:
    CommandRunner(UiPort& ui, ops::Session& session, GuiDispatcher* gui = nullptr)
        : ui_(ui), session_(session), gui_(gui) {}
    // Waits for a command still running (handling the window's events meanwhile).
    ~CommandRunner();
    CommandRunner(const CommandRunner&) = delete;
    CommandRunner& operator=(const CommandRunner&) = delete;

    // Starts `command` in the session with the command buttons disabled; false
    // (and nothing run) while another command is running. Once it has
    // returned and the buttons are back, `finished` runs on the window's
    // thread. Without a dispatcher both have run when this returns. An
    // exception that escapes the command comes out on the window's thread
    // after `finished`.
    bool run(std::function<void()> command, std::function<void()> finished = {});
    // Called on the window's thread only.
    bool busy() const { return busy_; }
    // Whether commands run on a worker.
    bool threaded() const { return gui_ != nullptr; }
    // On the window's thread: handles the window's events until no command runs.
    void wait();

private:
    void end(std::exception_ptr failure, const std::function<void()>& finished);

    UiPort& ui_;
    ops::Session& session_;
    GuiDispatcher* gui_;
    bool busy_ = false;
    std::thread worker_;
};

}  // namespace kiv::console
