#include "interrupt.hpp"

#include <atomic>
#include <csignal>
#include <cstring>

#include "platform/stop_request.hpp"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace kiv::tool {

namespace {

std::atomic<const char*> g_first{nullptr};
std::atomic<const char*> g_second{nullptr};
std::atomic<int> g_signals{0};

void say(const char* text) {
    if (!text) return;
#ifdef _WIN32
    [[maybe_unused]] auto n = ::_write(2, text, static_cast<unsigned>(std::strlen(text)));
#else
    [[maybe_unused]] auto n = ::write(2, text, std::strlen(text));
#endif
}

// Only async-signal-safe work: atomics and write(2) (_write on Windows).
void on_signal(int sig) {
    const int count = ++g_signals;
    if (count >= 3) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    const char* first = g_first.load();
    if (first && count == 1) {
        say("\n");
        say(first);
        platform::request_stop();  // at the next safe point
        return;
    }
    say("\n");
    say(first ? g_second.load() : "Stopping: the command is aborted.\n");
    while (platform::process_stop_request().level() != platform::StopLevel::abort) platform::request_stop();
}

}  // namespace

void install_interrupt_handlers() {
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
}

void set_interrupt_texts(const char* first, const char* second) {
    g_second.store(second);
    g_first.store(first);
}

bool interrupted() { return g_signals.load() > 0; }

}  // namespace kiv::tool
