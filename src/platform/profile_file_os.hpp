#pragma once
// The operating-system step of the profile files (profile_file.cpp): telling
// whether a file changed since it was read. One implementation per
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

// The stamp of the file at `path` now; false when there is none.
bool stamp_of(const std::filesystem::path& path, FileStamp& stamp);

}  // namespace kiv::platform::profile_os
