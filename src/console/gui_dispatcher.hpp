#pragma once
// How the console's worker thread reaches the window's thread. The console
// runs every command's operation on a worker; everything the operation does
// to the windows (memo lines, captions, images, dialogs, message boxes, the
// other windows) runs on the window's thread through this port, which each
// front end implements with its toolkit's queued calls.
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace kiv::console {

class GuiDispatcher {
public:
    virtual ~GuiDispatcher() = default;

    // Runs `work` on the window's thread and returns once it has run; called
    // on the window's thread itself, runs it at once. A modal question (a
    // file dialog, a message box, a modal window) thus blocks the caller
    // until the operator has answered. An exception `work` throws comes back
    // out of call.
    virtual void call(const std::function<void()>& work) = 0;
    // Queues `work` for the window's thread and returns at once.
    virtual void post(std::function<void()> work) = 0;
    // On the window's thread: handles the window's events and the queued work
    // until `done()` holds (a command finishing while the program ends).
    virtual void wait_until(const std::function<bool()>& done) = 0;

protected:
    // `call` for a port whose only way to the window's thread is `post`, from
    // another thread: posts `work`, waits until it has run there, and passes
    // on what it threw.
    void call_by_posting(const std::function<void()>& work) {
        // Shared with the posted work, so that it outlives whichever side ends last.
        struct Turn {
            std::mutex lock;
            std::condition_variable ran;
            bool done = false;
            std::exception_ptr failure;
        };
        const auto turn = std::make_shared<Turn>();
        post([turn, &work] {
            try {
                work();
            } catch (...) {
                turn->failure = std::current_exception();
            }
            const std::lock_guard<std::mutex> hold(turn->lock);
            turn->done = true;
            turn->ran.notify_all();
        });
        std::unique_lock<std::mutex> hold(turn->lock);
        turn->ran.wait(hold, [&] { return turn->done; });
        if (turn->failure) std::rethrow_exception(turn->failure);
    }
};

}  // namespace kiv::console
