#include "platform/console_output.hpp"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <initializer_list>
#else
#include <unistd.h>
#endif

namespace kiv::platform {

#if defined(_WIN32)

namespace {

// What use_utf8_console changed, to be put back at exit.
UINT g_output_code_page = 0;  // 0: unchanged
struct ChangedMode {
    HANDLE console = nullptr;
    DWORD mode = 0;
};
ChangedMode g_modes[2];

void restore_console() {
    for (const ChangedMode& m : g_modes)
        if (m.console) SetConsoleMode(m.console, m.mode);
    if (g_output_code_page != 0) SetConsoleOutputCP(g_output_code_page);
}

}  // namespace

void use_utf8_console() {
    static bool done = false;
    if (done) return;
    done = true;
    const UINT code_page = GetConsoleOutputCP();  // 0 without a console
    if (code_page != 0 && code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) g_output_code_page = code_page;
    // Escape sequences as a terminal takes them, where the console can (Windows 10 on).
    int i = 0;
    for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        HANDLE h = GetStdHandle(which);
        DWORD mode = 0;
        if (h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode) ||
            (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING))
            continue;
        if (SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) g_modes[i++] = {h, mode};
    }
    std::atexit(restore_console);
}

bool console_takes_escapes(std::FILE* stream) {
    const intptr_t os_handle = _get_osfhandle(_fileno(stream));
    DWORD mode = 0;
    // A file, a pipe or a device such as NUL is no console.
    return os_handle != -1 && GetConsoleMode(reinterpret_cast<HANDLE>(os_handle), &mode) &&
           (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

#else

void use_utf8_console() {}

bool console_takes_escapes(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

#endif

}  // namespace kiv::platform
