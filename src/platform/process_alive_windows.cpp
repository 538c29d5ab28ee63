// Whether a process runs, on Windows: a process object that is not yet signalled.
#if defined(_WIN32)

#include <windows.h>

#include "platform/process_alive.hpp"

namespace kiv::platform {

bool process_runs(std::uint64_t id) {
    if (id == 0 || id > 0xFFFFFFFFu) return false;
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    // Refused: it runs, but may not be looked at (another user's, a service).
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

}  // namespace kiv::platform

#endif
