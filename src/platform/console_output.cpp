#include "platform/console_output.hpp"

#if defined(_WIN32)
#include <windows.h>

#include <initializer_list>
#endif

namespace kiv::platform {

void use_utf8_console() {
#if defined(_WIN32)
    SetConsoleOutputCP(CP_UTF8);
    // Escape sequences as a terminal takes them, where the console can (Windows 10 on).
    for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        HANDLE h = GetStdHandle(which);
        DWORD mode = 0;
        if (h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode))
            SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
#endif
}

}  // namespace kiv::platform
