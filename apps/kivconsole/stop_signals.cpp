#include "stop_signals.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace kiv::gui {

namespace {
int ended_by = 0;  // on the event loop's thread only
}  // namespace

int stop_signal() { return ended_by; }

#ifdef Q_OS_UNIX
namespace {
int signal_pipe[2] = {-1, -1};

// Only async-signal-safe work here: the event loop reads the signal's number and quits.
void on_signal(int sig) {
    const char byte = static_cast<char>(sig);
    [[maybe_unused]] auto n = ::write(signal_pipe[0], &byte, 1);
}
}  // namespace

void quit_on_stop_signals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signal_pipe) != 0) return;
    auto* notifier = new QSocketNotifier(signal_pipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        notifier->setEnabled(false);
        char byte = 0;
        if (::read(signal_pipe[1], &byte, 1) == 1) ended_by = static_cast<unsigned char>(byte);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
#else
void quit_on_stop_signals() {}
#endif

}  // namespace kiv::gui
