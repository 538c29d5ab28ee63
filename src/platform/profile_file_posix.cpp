// The profile files' steps on POSIX systems.
#if !defined(_WIN32)

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/profile_file_os.hpp"

namespace kiv::platform::profile_os {

namespace {

FileStamp stamp_from(const struct stat& st) {
    FileStamp s;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.changed_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a directory";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
    if (S_ISFIFO(mode)) return "it is a FIFO";
    if (S_ISSOCK(mode)) return "it is a socket";
    return "it is not a regular file";
}

}  // namespace

ReadResult read_regular_file(const std::filesystem::path& path, std::size_t limit, std::string& bytes,
                             FileStamp& stamp, std::string& why) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; the type check follows at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return ReadResult::missing;
        why = std::strerror(errno);
        return ReadResult::failed;
    }
    struct stat st {};
    ReadResult result = ReadResult::failed;
    if (::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = kind_of(st.st_mode);
    } else if (static_cast<std::uint64_t>(st.st_size) > limit) {
        why = "it is larger than " + std::to_string(limit >> 20) + " MiB";
    } else {
        bytes.clear();
        bytes.reserve(static_cast<std::size_t>(st.st_size));
        char buf[65536];
        result = ReadResult::read;
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                why = std::strerror(errno);
                result = ReadResult::failed;
                break;
            }
            if (n == 0) break;
            if (bytes.size() + static_cast<std::size_t>(n) > limit) {  // it grew while being read
                why = "it is larger than " + std::to_string(limit >> 20) + " MiB";
                result = ReadResult::failed;
                break;
            }
            bytes.append(buf, static_cast<std::size_t>(n));
        }
        stamp = stamp_from(st);
    }
    ::close(fd);
    return result;
}

bool stamp_of(const std::filesystem::path& path, FileStamp& stamp) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    stamp = stamp_from(st);
    return true;
}

}  // namespace kiv::platform::profile_os

#endif
