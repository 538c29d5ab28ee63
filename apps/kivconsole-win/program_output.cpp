#include "program_output.hpp"

#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/windows_text.hpp"

namespace kiv::wingui {

namespace {

bool leads_somewhere(DWORD which) {
    const HANDLE h = GetStdHandle(which);
    return h && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

bool out_ok = false;
bool err_ok = false;

}  // namespace

void connect_output_streams() {
    out_ok = leads_somewhere(STD_OUTPUT_HANDLE);
    err_ok = leads_somewhere(STD_ERROR_HANDLE);
    if (out_ok || err_ok) return;
    // Started from a command prompt without redirection: write into its console.
    // (The prompt does not wait for a Windows program, so it may show first.)
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    out_ok = std::freopen("CONOUT$", "w", stdout) != nullptr;
    err_ok = std::freopen("CONOUT$", "w", stderr) != nullptr;
}

void show_note(std::string_view text) {
    if (!err_ok) return;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void show_output(std::string_view text, bool error) {
    if (error ? err_ok : out_ok) {
        std::FILE* stream = error ? stderr : stdout;
        std::fwrite(text.data(), 1, text.size(), stream);
        std::fflush(stream);
        return;
    }
    std::string shown(text);
    if (!shown.empty() && shown.back() == '\n') shown.pop_back();
    // The message box wants CR LF line ends.
    std::string crlf;
    for (const char c : shown) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    MessageBoxW(nullptr, platform::windows::to_wide(crlf).c_str(), L"kivconsole",
                MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

}  // namespace kiv::wingui
