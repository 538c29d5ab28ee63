/*
 * Carries one command at a time through start, execution and ending. run sets busy_ and turns the
 * buttons off, the command executes under the session's scope, either in place or on worker_, and
 * end undoes both. The worker never touches busy_ itself: it posts end to the window's thread, so
 * the flag needs no lock.
 */
#include "console/command_runner.hpp"

#include <utility>

namespace kiv::console {

CommandRunner::~CommandRunner() { wait(); }

void CommandRunner::wait() {
    if (gui_ && busy_) gui_->wait_until([this] { return !busy_; });
}

bool CommandRunner::run(std::function<void()> command, std::function<void()> finished) {
    if (busy_) return false;
    busy_ = true;
    ui_.set_commands_enabled(false);
    if (!gui_) {
        std::exception_ptr failure;
        {
            const ops::Session::Scope in_session(session_);
            // Commands report failures by result, not by exceptions; should
            // something below throw all the same (bad_alloc), the buttons
            // still come back before it goes on.
            try {
                command();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        end(failure, finished);
        return true;
    }
    try {
        worker_ = std::thread([this, command = std::move(command), finished = std::move(finished)] {
            std::exception_ptr failure;
            {
                const ops::Session::Scope in_session(session_);
                try {
                    command();
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            // Posted rather than called: end joins this worker, so a worker waiting for end to
            // return would never finish.
            gui_->post([this, failure, finished] { end(failure, finished); });
        });
    } catch (...) {
        // No thread was started, so end will not run and its undoing has to happen here.
        busy_ = false;
        ui_.set_commands_enabled(true);
        throw;
    }
    return true;
}

void CommandRunner::end(std::exception_ptr failure, const std::function<void()>& finished) {
    // Joined first, since assigning a new thread to a still joinable worker_ in the next run would
    // terminate the program.
    if (worker_.joinable()) worker_.join();
    busy_ = false;
    ui_.set_commands_enabled(true);
    if (finished) finished();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace kiv::console
