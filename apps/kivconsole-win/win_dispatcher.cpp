/*
 * Runs queued work on the thread that owns a message-only window. post adds to queue_ and sends
 * kRunQueued unless one is already on its way; window_proc answers it with run_next, which takes
 * one item and asks for the next turn. The queue and turn_posted_ change under the same lock, so
 * the flag matches what is waiting.
 */
#include "win_dispatcher.hpp"

#include <utility>

#include "message_pump.hpp"
#include "win_controls.hpp"

namespace kiv::wingui {

namespace {
constexpr UINT kRunQueued = WM_APP + 2;
}  // namespace

WinDispatcher::~WinDispatcher() {
    if (hwnd_) DestroyWindow(hwnd_);
}

bool WinDispatcher::create(std::string* error) {
    hwnd_ = CreateWindowExW(0, window_class(L"KivConsoleDispatcher", &WinDispatcher::window_proc), L"", 0, 0,
                            0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), this);
    if (!hwnd_) {
        *error = "the console's message window could not be created: " + last_error_line();
        return false;
    }
    return true;
}

void WinDispatcher::call(const std::function<void()>& work) {
    // Work from the window's own thread runs in place, ahead of whatever is queued, and what it
    // throws reaches the caller.
    if (on_window_thread()) {
        work();
        return;
    }
    call_by_posting(work);
}

void WinDispatcher::post(std::function<void()> work) {
    const std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(work));
    // Three posts in a row send one message. The first and second run_next each send another and
    // the third leaves the flag false, so a fourth post sends again.
    if (turn_posted_) return;
    // Should the system refuse, the work waits for the next post's message.
    turn_posted_ = hwnd_ && PostMessageW(hwnd_, kRunQueued, 0, 0);
}

void WinDispatcher::wait_until(const std::function<bool()>& done) { handle_messages_until(done); }

void WinDispatcher::run_next() {
    std::function<void()> work;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.empty()) {
            turn_posted_ = false;
            return;
        }
        work = std::move(queue_.front());
        queue_.pop_front();
        // The next turn is asked for before this work runs: should it open a
        // message box, the box's loop runs what follows.
        turn_posted_ = !queue_.empty() && PostMessageW(hwnd_, kRunQueued, 0, 0);
    }
    // Runs outside the lock, so that the work can itself call post, which takes the same mutex.
    guarded(work);
}

LRESULT CALLBACK WinDispatcher::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<WinDispatcher*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (message == kRunQueued) {
        if (auto* self = reinterpret_cast<WinDispatcher*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
            self->run_next();
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace kiv::wingui
