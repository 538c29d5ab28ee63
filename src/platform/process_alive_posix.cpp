// Whether a process runs, on POSIX systems: signal 0 checks without sending.
#if !defined(_WIN32)

#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <limits>

#include "platform/process_alive.hpp"

namespace kiv::platform {

bool process_runs(std::uint64_t id) {
    if (id == 0 || id > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max())) return false;
    // EPERM: it runs, as another user's.
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

}  // namespace kiv::platform

#endif
