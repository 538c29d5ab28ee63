#include "interrupt.hpp"

#include <atomic>
#include <csignal>
#include <cstring>

#include "platform/stop_request.hpp"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace kiv::tool {

namespace {

std::atomic<const char*> g_first{nullptr};
std::atomic<const char*> g_second{nullptr};
std::atomic<int> g_signals{0};
std::atomic<int> g_first_signal{0};  // the number of the first signal
std::atomic<bool> g_pinned{false};

void say(const char* text) {
    if (!text) return;
#ifdef _WIN32
    [[maybe_unused]] auto n = ::_write(2, text, static_cast<unsigned>(std::strlen(text)));
#else
    [[maybe_unused]] auto n = ::write(2, text, std::strlen(text));
#endif
}

// One stop request from outside. False for the third: the caller lets the
// system end the program then. Only atomics and write(2) (_write on Windows):
// safe in a signal handler.
bool take_request(int sig) {
    int none = 0;
    g_first_signal.compare_exchange_strong(none, sig);
    const int count = ++g_signals;
    if (count >= 3) return false;
    const char* first = g_first.load();
    if (first && count == 1) {
        say("\n");
        say(first);
        platform::request_stop();  // at the next safe point
        return true;
    }
    say("\n");
    say(first ? g_second.load() : "Stopping: the command is aborted.\n");
    while (platform::process_stop_request().level() != platform::StopLevel::abort) platform::request_stop();
    return true;
}

#ifdef _WIN32
// Ctrl+C and Ctrl+Break arrive here, on a thread of their own. A handler
// installed with SetConsoleCtrlHandler stays installed (the C library's
// SIGINT handler is reset before each call, so a second Ctrl+C would end the
// program at once). Returning FALSE passes the event on to the system's
// handler, which ends the program; so do closing the console, logging off
// and shutting down.
BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    return take_request(event == CTRL_C_EVENT ? SIGINT : SIGBREAK) ? TRUE : FALSE;
}
#else
void on_signal(int sig) {
    if (take_request(sig)) return;
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}
#endif

}  // namespace

void install_interrupt_handlers() {
#ifdef _WIN32
    SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
#endif
}

void set_interrupt_texts(const char* first, const char* second) {
    if (g_pinned.load()) return;
    g_second.store(second);
    g_first.store(first);
}

void pin_interrupt_texts(const char* first, const char* second) {
    g_pinned.store(false);
    set_interrupt_texts(first, second);
    g_pinned.store(first != nullptr);
}

bool interrupted() { return g_signals.load() > 0; }

int interrupt_signal() { return g_first_signal.load(); }

}  // namespace kiv::tool
