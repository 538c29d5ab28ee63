#pragma once
// The operating system's side of opening input files (input_file.cpp uses it):
// one source per system beside it, input_file_posix.cpp for Linux and macOS.
#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace kiv::platform {

enum class InputFileKind { regular, directory, fifo, character_device, block_device, socket, other };

struct InputFileInfo {
    InputFileKind kind = InputFileKind::other;
    std::uint64_t size = 0;
};

// What `path` names, following symbolic links, without opening it; 0 or an errno value.
int inspect_input_path(const std::filesystem::path& path, InputFileInfo* info);

// Opens `path` for reading in a way that cannot block, whatever it turns out
// to be, and describes the file actually opened; 0 and *file, or an errno value.
int open_regular_file(const std::filesystem::path& path, std::FILE** file, InputFileInfo* info);

}  // namespace kiv::platform
