// The profile files' steps on Windows, with the wide (UTF-16) file functions.
#if defined(_WIN32)

#include <windows.h>

#include <cstring>

#include "platform/profile_file_os.hpp"
#include "platform/windows_text.hpp"

namespace kiv::platform::profile_os {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::int64_t time_ns(LARGE_INTEGER t) { return t.QuadPart * 100; }  // 100 ns ticks

// The stamp of an open file: the volume and file index stand for device and
// inode, the change time for the status change time.
bool stamp_from(HANDLE h, FileStamp& stamp) {
    BY_HANDLE_FILE_INFORMATION info;
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandle(h, &info) ||
        !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
        return false;
    stamp.device = info.dwVolumeSerialNumber;
    stamp.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    stamp.modified_ns = time_ns(basic.LastWriteTime);
    stamp.changed_ns = time_ns(basic.ChangeTime);
    return true;
}

std::string reason(DWORD err) { return std::strerror(windows::errno_of(err)); }

std::string too_large(std::size_t limit) { return "it is larger than " + std::to_string(limit >> 20) + " MiB"; }

}  // namespace

ReadResult read_regular_file(const std::filesystem::path& path, std::size_t limit, std::string& bytes,
                             FileStamp& stamp, std::string& why) {
    // Backup semantics: a folder opens too, to be refused with its reason.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return ReadResult::missing;
        why = reason(err);
        return ReadResult::failed;
    }
    ReadResult result = ReadResult::failed;
    FileStamp now;
    if (GetFileType(h) != FILE_TYPE_DISK) {
        why = "it is a device";
    } else if (!stamp_from(h, now)) {
        why = reason(GetLastError());
    } else if (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) {
        why = "it is a directory";
    } else if (now.size > limit) {
        why = too_large(limit);
    } else {
        bytes.clear();
        bytes.reserve(static_cast<std::size_t>(now.size));
        char buf[65536];
        result = ReadResult::read;
        for (;;) {
            DWORD n = 0;
            if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) {
                why = reason(GetLastError());
                result = ReadResult::failed;
                break;
            }
            if (n == 0) break;
            if (bytes.size() + n > limit) {  // it grew while being read
                why = too_large(limit);
                result = ReadResult::failed;
                break;
            }
            bytes.append(buf, n);
        }
        stamp = now;
    }
    CloseHandle(h);
    return result;
}

bool stamp_of(const std::filesystem::path& path, FileStamp& stamp) {
    HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = stamp_from(h, stamp);
    CloseHandle(h);
    return ok;
}

}  // namespace kiv::platform::profile_os

#endif
