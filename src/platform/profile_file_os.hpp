#pragma once
// The operating-system steps of the profile files (profile_file.cpp): reading
// a file whole, and telling whether it changed since. One implementation per
// system: profile_file_posix.cpp here, a Windows one beside it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace kiv::platform::profile_os {

// What identifies one version of a file on disk.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

enum class ReadResult { read, missing, failed };

// Reads the regular file at `path` (links followed) whole, without blocking
// on a FIFO or a device, which are refused like anything else that is not a
// regular file and like a file above `limit` bytes. `stamp` is the version read.
ReadResult read_regular_file(const std::filesystem::path& path, std::size_t limit, std::string& bytes,
                             FileStamp& stamp, std::string& why);
// The stamp of the file at `path` now; false when there is none.
bool stamp_of(const std::filesystem::path& path, FileStamp& stamp);

}  // namespace kiv::platform::profile_os
