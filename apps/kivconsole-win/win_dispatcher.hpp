#pragma once
// The console's dispatcher port on Win32: work for the window's thread waits
// in a queue, and a message posted to a message-only window of that thread
// runs it. A window's messages are dispatched by every loop of its thread,
// also by the loops of a message box, a file dialog or the model
// configuration window, so the worker's calls are answered while one is
// open; and a message-only window needs no main window (the unattended
// console has none).
#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "console/gui_dispatcher.hpp"

namespace kiv::wingui {

class WinDispatcher final : public console::GuiDispatcher {
public:
    // On the window's thread. Posted work that throws is reported, and the
    // program ends (as from a window's handler).
    WinDispatcher() : thread_(GetCurrentThreadId()) {}
    ~WinDispatcher() override;
    WinDispatcher(const WinDispatcher&) = delete;
    WinDispatcher& operator=(const WinDispatcher&) = delete;

    // Creates the message-only window (before any work is handed over); false
    // with *error when the system refused.
    bool create(std::string* error);
    bool on_window_thread() const { return GetCurrentThreadId() == thread_; }

    void call(const std::function<void()>& work) override;
    void post(std::function<void()> work) override;
    // Handles the thread's messages until `done()` holds; a request to quit
    // that comes meanwhile stays for the program's loop.
    void wait_until(const std::function<bool()>& done) override;

private:
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    // Runs the first queued work, after asking for another turn if more waits.
    void run_next();

    const DWORD thread_;
    HWND hwnd_ = nullptr;
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    // One message at a time is on its way for the queue: a command that
    // reports fast (an update's chunks) cannot fill the thread's message queue.
    bool turn_posted_ = false;
};

}  // namespace kiv::wingui
