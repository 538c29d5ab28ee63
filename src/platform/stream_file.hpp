#pragma once
// A C stream on a named file, for the files written as they go (the log file).
// Files written whole go through write_output_file instead.
#include <cstdio>
#include <filesystem>

namespace kiv::platform {

// std::fopen for a path: on Windows the name goes to the system as UTF-16, so
// any character works. Null on failure, with errno set.
std::FILE* open_stream_file(const std::filesystem::path& path, const char* mode);

}  // namespace kiv::platform
