// Opening input files on POSIX systems.
#if !defined(_WIN32)

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/input_file_system.hpp"

namespace kiv::platform {

namespace {

InputFileInfo describe(const struct stat& st) {
    InputFileInfo info;
    if (S_ISREG(st.st_mode))
        info.kind = InputFileKind::regular;
    else if (S_ISDIR(st.st_mode))
        info.kind = InputFileKind::directory;
    else if (S_ISFIFO(st.st_mode))
        info.kind = InputFileKind::fifo;
    else if (S_ISCHR(st.st_mode))
        info.kind = InputFileKind::character_device;
    else if (S_ISBLK(st.st_mode))
        info.kind = InputFileKind::block_device;
    else if (S_ISSOCK(st.st_mode))
        info.kind = InputFileKind::socket;
    info.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return info;
}

}  // namespace

int inspect_input_path(const std::filesystem::path& path, InputFileInfo* info) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return errno;
    *info = describe(st);
    return 0;
}

int open_regular_file(const std::filesystem::path& path, std::FILE** file, InputFileInfo* info) {
    // O_NONBLOCK: a FIFO put in the file's place since it was looked at opens
    // at once instead of waiting for a writer; O_NOCTTY: a terminal does not
    // become the program's controlling terminal.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    *info = describe(st);
    if (info->kind == InputFileKind::regular) {
        // Reads of a regular file do not block anyway; the flag goes so that stdio sees a plain file.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            const int err = errno;
            ::close(fd);
            return err;
        }
    }
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    *file = f;
    return 0;
}

}  // namespace kiv::platform

#endif
