// Opening input files on Windows, with the wide (UTF-16) file functions.
#if defined(_WIN32)

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/input_file_system.hpp"
#include "platform/windows_device_names.hpp"
#include "platform/windows_text.hpp"

namespace kiv::platform {

namespace {

InputFileKind kind_of(DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return InputFileKind::directory;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return InputFileKind::character_device;
    return InputFileKind::regular;
}

int last_errno() { return windows::errno_of(GetLastError()); }

}  // namespace

int inspect_input_path(const std::filesystem::path& path, InputFileInfo* info) {
    // Told by the name: looking at a pipe or a device may already open it.
    switch (windows::special_path(path)) {
        case windows::SpecialPath::pipe:
            info->kind = InputFileKind::fifo;
            return 0;
        case windows::SpecialPath::device:
            info->kind = InputFileKind::character_device;
            return 0;
        case windows::SpecialPath::none:
            break;
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return last_errno();
    info->kind = kind_of(data.dwFileAttributes);
    info->size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return 0;
}

int open_regular_file(const std::filesystem::path& path, std::FILE** file, InputFileInfo* info) {
    // Others may go on reading, writing and even replacing the file meanwhile,
    // as on POSIX systems; FILE_FLAG_BACKUP_SEMANTICS lets a folder open, to be refused below.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_errno();
    BY_HANDLE_FILE_INFORMATION data;
    if (const DWORD type = GetFileType(h); type != FILE_TYPE_DISK) {
        info->kind = type == FILE_TYPE_PIPE ? InputFileKind::fifo : InputFileKind::character_device;
        info->size = 0;
    } else if (!GetFileInformationByHandle(h, &data)) {
        const int err = last_errno();
        CloseHandle(h);
        return err;
    } else {
        info->kind = kind_of(data.dwFileAttributes);
        info->size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        return EMFILE;
    }
    std::FILE* f = _fdopen(fd, "rb");
    if (!f) {
        const int err = errno;
        _close(fd);  // closes the handle too
        return err;
    }
    *file = f;
    return 0;
}

}  // namespace kiv::platform

#endif
