/*
 * Answers with the override directory when one is set, else with the folder of the running
 * executable, else with the current directory. The override is one static shared by all threads,
 * so it must be set before others read it.
 */
#include "platform/program_dir.hpp"

#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace kiv::platform {

namespace {
std::filesystem::path& override_dir() {
    static std::filesystem::path dir;
    return dir;
}

std::filesystem::path executable_path() {
#if defined(_WIN32)
    wchar_t buf[32768];
    DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
    // On failure n is 0, which gives an empty path and sends program_dir() to the current
    // directory.
    return std::filesystem::path(std::wstring(buf, n));
#else
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : p;
#endif
}
}  // namespace

std::filesystem::path program_dir() {
    if (!override_dir().empty()) return override_dir();
    auto exe = executable_path();
    return exe.empty() ? std::filesystem::current_path() : exe.parent_path();
}

void set_program_dir(const std::filesystem::path& dir) { override_dir() = dir; }

}  // namespace kiv::platform
