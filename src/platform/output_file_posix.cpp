// The output writer's steps on POSIX systems.
#if !defined(_WIN32)

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string_view>

#include "platform/output_file_os.hpp"

namespace kiv::platform::output_os {

namespace {

std::string reason(int err) { return std::strerror(err); }

// Six letters from a generator seeded once per thread; O_EXCL decides, the
// letters only make a clash unlikely.
std::string random_letters() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}() ^
                                           (static_cast<std::uint64_t>(::getpid()) << 32)};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(kLetters) - 2);
    std::string s(6, 'x');
    for (char& c : s) c = kLetters[pick(generator)];
    return s;
}

int fd_of(const TempFile& temp) { return static_cast<int>(temp.handle); }

std::filesystem::path temp_name(const std::filesystem::path& dir, const std::string& base) {
    return dir / ("." + base + "." + random_letters() + ".tmp");
}

#if defined(__linux__) && defined(O_TMPFILE)
// An unnamed file is named through its /proc entry (the other way, linkat's
// AT_EMPTY_PATH, needs a privilege); without /proc, or when the process may
// not use its entries there, it is not used.
bool can_name_unnamed_files() { return ::access("/proc/self/fd", X_OK) == 0; }

// Gives an unnamed file the name `temp.path`, or another unused one beside it.
bool give_name(TempFile& temp, std::string& why) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd_of(temp));
    const std::string name = temp.path.filename().string();
    const std::string base = name.substr(1, name.size() - std::string_view(".XXXXXX.tmp").size() - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, temp.path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp.unnamed = false;
            return true;
        }
        if (errno != EEXIST) {
            why = reason(errno);
            return false;
        }
        temp.path = temp_name(temp.path.parent_path(), base);
    }
    why = "no free temporary name";
    return false;
}
#endif

}  // namespace

bool create_temp(const std::filesystem::path& dir, const std::string& target_name, bool replacing,
                 TempFile& temp, std::string& why) {
    // Keep the name inside the system's limit of 255 bytes per name.
    const std::string base = target_name.substr(0, 200);
    const mode_t mode = replacing ? 0600 : 0666;  // 0666 is narrowed by the umask, as for any new file
#if defined(__linux__) && defined(O_TMPFILE)
    // Unnamed until it is complete, so that a process killed while writing
    // leaves no temporary file behind. Some file systems have no unnamed
    // files; a named one then, as elsewhere.
    if (can_name_unnamed_files()) {
        const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd >= 0) {
            temp.path = temp_name(dir, base);
            temp.handle = fd;
            temp.unnamed = true;
            return true;
        }
    }
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = temp_name(dir, base);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            temp.path = candidate;
            temp.handle = fd;
            return true;
        }
        if (errno != EEXIST) {
            why = reason(errno);
            return false;
        }
    }
    why = "no free temporary name";
    return false;
}

bool write_all(TempFile& temp, std::span<const std::uint8_t> bytes, std::string& why) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        int injected = 0;
        const std::size_t size = probe_write(bytes.size() - done, injected);
        if (injected != 0) {
            why = reason(injected);
            return false;
        }
        const ssize_t n = ::write(fd_of(temp), bytes.data() + done, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            why = reason(errno);
            return false;
        }
        if (n == 0) {
            why = reason(ENOSPC);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool copy_permissions(TempFile& temp, const std::filesystem::path& existing, std::string& why) {
    struct stat st {};
    if (::stat(existing.c_str(), &st) != 0) {
        why = reason(errno);
        return false;
    }
    // The owner first: changing it may clear set-user-ID bits, which the mode then restores.
    // Only the superuser may give a file away; anybody else keeps the file as theirs.
    if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
        ::fchown(fd_of(temp), st.st_uid, st.st_gid) != 0)
        (void)::fchown(fd_of(temp), static_cast<uid_t>(-1), st.st_gid);
    if (::fchmod(fd_of(temp), st.st_mode & 07777) != 0) {
        why = reason(errno);
        return false;
    }
    return true;
}

bool flush_to_disk(TempFile& temp, std::string& why) {
    if (::fsync(fd_of(temp)) != 0) {
        why = reason(errno);
        return false;
    }
    return true;
}

bool close(TempFile& temp, std::string& why) {
#if defined(__linux__) && defined(O_TMPFILE)
    if (temp.unnamed && !give_name(temp, why)) return false;
#endif
    const int fd = fd_of(temp);
    temp.handle = -1;
    // Delayed write errors of network file systems show up here.
    if (::close(fd) != 0 && errno != EINTR) {
        why = reason(errno);
        return false;
    }
    return true;
}

void discard(TempFile& temp) {
    if (temp.handle >= 0) ::close(fd_of(temp));
    temp.handle = -1;
    // An unnamed file goes with its last handle.
    if (!temp.unnamed && !temp.path.empty()) ::unlink(temp.path.c_str());
}

bool replace(const std::filesystem::path& temp, const std::filesystem::path& target, bool quick,
             std::string& why) {
#if defined(__linux__) && defined(RENAME_EXCHANGE)
    // Renaming over an existing file makes ext4 write the new data out at once
    // (its guard for programs that do not flush); swapping the names does not.
    // The old file then sits under the temporary name and goes.
    if (quick && ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        ::unlink(temp.c_str());
        return true;
    }
#else
    (void)quick;
#endif
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        why = reason(errno);
        return false;
    }
    return true;
}

Placement place_new(const std::filesystem::path& temp, const std::filesystem::path& target, bool durable,
                    std::string& why) {
    (void)durable;  // the folder is flushed by the caller
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return Placement::placed;
    if (errno == EEXIST) return Placement::taken;
    // Some file systems cannot rename without replacing: a second name then.
    if (errno != EINVAL && errno != ENOSYS) {
        why = reason(errno);
        return Placement::failed;
    }
#endif
    // link(2) never replaces: the name is the file's only if it was free.
    if (::link(temp.c_str(), target.c_str()) == 0) {
        ::unlink(temp.c_str());
        return Placement::placed;
    }
    if (errno == EEXIST) return Placement::taken;
    why = reason(errno);
    return Placement::failed;
}

bool usable_name(const std::filesystem::path&, std::string&) { return true; }

bool may_write(const std::filesystem::path& file, std::string& why) {
    if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) {
        why = reason(errno);
        return false;
    }
    return true;
}

bool may_create_in(const std::filesystem::path& dir, std::string& why) {
    if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        why = reason(errno);
        return false;
    }
    return true;
}

bool sync_file(const std::filesystem::path& file, std::string& why) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = reason(errno);
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    if (!ok) why = reason(errno);
    ::close(fd);
    return ok;
}

void sync_folder(const std::filesystem::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace kiv::platform::output_os

#endif
