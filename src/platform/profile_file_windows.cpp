// The profile files' step on Windows, with the wide (UTF-16) file functions.
#if defined(_WIN32)

#include <windows.h>

#include "platform/profile_file_os.hpp"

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

}  // namespace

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
