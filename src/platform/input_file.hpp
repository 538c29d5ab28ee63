#pragma once
// Opening the files the program reads. Every input that must be a regular file
// (scenario and state files, firmware image files, the flash builder, files an
// operator names) is checked before it is opened, and opened so that a FIFO
// or a device can never block the program: such a path is refused with a
// message, as is a file larger than the caller's limit.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace kiv::platform {

inline constexpr std::uint64_t kNoSizeLimit = UINT64_MAX;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using InputFilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The full path of a file the operator named, for messages and for opening:
// a relative path made absolute. A device's or a named pipe's name (Windows:
// CON, \\.\pipe\NAME) stays as given, so that opening it refuses it by its
// name (made absolute, a pipe's name would lose its prefix). Empty when it
// cannot be had, or for an empty path.
std::filesystem::path full_input_path(const std::filesystem::path& path);

// Opens `path` for binary reading when it is a regular file (a symbolic link
// to one counts) of at most `max_bytes`. Otherwise null, and *error (when
// given) a sentence naming the file and what is wrong with it, e.g.
// "cannot read bench.json: it is a FIFO".
InputFilePtr open_input_file(const std::filesystem::path& path, std::string* error,
                             std::uint64_t max_bytes = kNoSizeLimit);

// Reads the whole of such a file into `out`; false and *error as above, or when reading fails.
bool read_input_file(const std::filesystem::path& path, std::uint64_t max_bytes, std::string& out,
                     std::string* error);

// "64 MiB", "1.5 KiB", "300 bytes": a size for messages.
std::string size_text(std::uint64_t bytes);

}  // namespace kiv::platform
