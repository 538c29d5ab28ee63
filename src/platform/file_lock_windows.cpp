// Lock files on Windows: LockFileEx on the file's first byte, which belongs to
// the open handle and is released by the system when the process ends.
#if defined(_WIN32)

#include <windows.h>

#include <string>

#include "platform/file_lock_system.hpp"
#include "platform/path_text.hpp"
#include "platform/windows_device_names.hpp"
#include "platform/windows_text.hpp"

namespace kiv::platform {

bool open_lock_file(const std::filesystem::path& path, std::intptr_t* handle, std::string* error) {
    // A pipe or a device is told by its name: opening it would already use it.
    if (windows::special_path(path) != windows::SpecialPath::none) {
        *error = "the lock file " + path_text(path) + " is not a regular file";
        return false;
    }
    // FILE_FLAG_OPEN_REPARSE_POINT: a link (symbolic link, junction) is
    // opened itself, not the file it names, and refused below; the holder's
    // id written through it would change that other file.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = "cannot open the lock file " + path_text(path) + ": " + windows::error_line(GetLastError());
        return false;
    }
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        *error = "the lock file " + path_text(path) + " is not a regular file";
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h, &info)) {
        std::string kind;
        if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            kind = "a link (reparse point)";
        else if (info.nNumberOfLinks > 1)
            kind = "a hard link (the file has " + std::to_string(info.nNumberOfLinks) + " names)";
        if (!kind.empty()) {
            CloseHandle(h);
            *error = lock_link_refusal(path_text(path), kind);
            return false;
        }
    }
    *handle = reinterpret_cast<std::intptr_t>(h);
    return true;
}

LockAttempt try_lock_file(std::intptr_t handle, std::string* error) {
    OVERLAPPED at{};
    if (LockFileEx(reinterpret_cast<HANDLE>(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                   1, 0, &at))
        return LockAttempt::taken;
    const DWORD err = GetLastError();
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return LockAttempt::held_elsewhere;
    *error = windows::error_line(err);
    return LockAttempt::failed;
}

void write_lock_holder(std::intptr_t handle) {
    const std::string text = " " + std::to_string(GetCurrentProcessId()) + "\n";
    const HANDLE h = reinterpret_cast<HANDLE>(handle);
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(h, start, nullptr, FILE_BEGIN)) return;
    DWORD written = 0;
    if (!WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) return;
    SetEndOfFile(h);
}

std::string read_lock_holder(std::intptr_t handle) {
    char text[32] = {};
    OVERLAPPED at{};
    at.Offset = 1;  // past the locked byte
    DWORD read = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle), text, sizeof text - 1, &read, &at) || read == 0)
        return {};
    return lock_holder_digits(std::string(text, read));
}

void close_lock_file(std::intptr_t handle) {
    // Closing the handle releases its lock.
    if (handle != -1 && handle != 0) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace kiv::platform

#endif
