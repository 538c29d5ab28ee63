// The profile files' step on POSIX systems.
#if !defined(_WIN32)

#include <sys/stat.h>

#include "platform/profile_file_os.hpp"

namespace kiv::platform::profile_os {

namespace {

FileStamp stamp_from(const struct stat& st) {
    FileStamp s;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::uint64_t>(st.st_size);
    // Seconds and nanoseconds join into one count, so 2 s and 5 ns give 2000000005; the cast to 64
    // bits comes first so that the multiplication is not done in a narrower time type.
    s.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.changed_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

}  // namespace

bool stamp_of(const std::filesystem::path& path, FileStamp& stamp) {
    struct stat st {};
    // stat follows symbolic links, so the stamp is the target's. Any failure, not only a missing
    // file, returns false and leaves `stamp` as it was.
    if (::stat(path.c_str(), &st) != 0) return false;
    stamp = stamp_from(st);
    return true;
}

}  // namespace kiv::platform::profile_os

#endif
