// Lock files on POSIX systems: flock(2), which belongs to the open file and
// is released by the system when the process ends, however it ends.
#if !defined(_WIN32)

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/file_lock_system.hpp"

namespace kiv::platform {

bool open_lock_file(const std::filesystem::path& path, std::intptr_t* handle, std::string* error) {
    // O_NONBLOCK: a FIFO in the lock file's place must not hang the open.
    // O_NOFOLLOW: the holder's id is written into the lock file, which through
    // a link would empty and overwrite the file the link names (the state file
    // itself, say); a dangling link would create its target.
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        const int err = errno;
        struct stat link {};
        if (err == ELOOP && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            *error = lock_link_refusal(path.string(), "a symbolic link");
            return false;
        }
        *error = "cannot open the lock file " + path.string() + ": " + std::strerror(err);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = "the lock file " + path.string() + " is not a regular file";
        return false;
    }
    // Another name of the same file (a hard link): writing the lock would change that file too.
    if (st.st_nlink > 1) {
        ::close(fd);
        *error = lock_link_refusal(path.string(),
                                   "a hard link (the file has " + std::to_string(st.st_nlink) + " names)");
        return false;
    }
    *handle = fd;
    return true;
}

LockAttempt try_lock_file(std::intptr_t handle, std::string* error) {
    for (;;) {
        if (::flock(static_cast<int>(handle), LOCK_EX | LOCK_NB) == 0) return LockAttempt::taken;
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return LockAttempt::held_elsewhere;
        *error = std::strerror(errno);
        return LockAttempt::failed;
    }
}

void write_lock_holder(std::intptr_t handle) {
    const std::string text = " " + std::to_string(::getpid()) + "\n";
    const int fd = static_cast<int>(handle);
    if (::ftruncate(fd, 0) != 0) return;
    [[maybe_unused]] const auto n = ::pwrite(fd, text.data(), text.size(), 0);
}

std::string read_lock_holder(std::intptr_t handle) {
    char text[32] = {};
    const auto n = ::pread(static_cast<int>(handle), text, sizeof text - 1, 1);
    return n > 0 ? lock_holder_digits(std::string(text, static_cast<std::size_t>(n))) : std::string();
}

void close_lock_file(std::intptr_t handle) {
    // Closing the only descriptor of the open file releases its lock.
    if (handle >= 0) ::close(static_cast<int>(handle));
}

}  // namespace kiv::platform

#endif
