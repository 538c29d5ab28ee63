#pragma once
// The windows' message loops: the program's, a modal window's, the wait for
// a command's end, and the paced memo's "handle what is waiting" between two
// log messages. A handler whose exception would cross the system's window
// procedure is reported and ends the program instead (status 1).
#include <exception>
#include <functional>

namespace kiv::wingui {

// Handles every message waiting, then returns. A request to quit stays for the main loop.
void process_pending_messages();
// Runs until the program is asked to quit; returns its exit status.
int run_message_loop();
// Runs until `done` says so, or the program is asked to quit (that request stays).
void run_modal_loop(const std::function<bool()>& done);
// Runs until `done` says so, also past a request to quit, which then stays
// for the program's loop: the program waits for a command still running.
void handle_messages_until(const std::function<bool()>& done);

// Says what escaped a handler (on stderr and in a message box) and asks the program to quit with status 1.
void report_unexpected_error(const char* what);

// Runs `handler`, reporting anything it throws.
template <typename Handler>
void guarded(Handler&& handler) noexcept {
    try {
        handler();
    } catch (const std::exception& e) {
        report_unexpected_error(e.what());
    } catch (...) {
        report_unexpected_error("");
    }
}

}  // namespace kiv::wingui
