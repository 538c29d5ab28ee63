#pragma once
// The operating system's side of FileLock (file_lock.cpp uses it): one source
// per system beside it, file_lock_posix.cpp for Linux and macOS.
#include <cstdint>
#include <filesystem>
#include <string>

namespace kiv::platform {

enum class LockAttempt { taken, held_elsewhere, failed };

// Opens (creating it if need be) the lock file without blocking; false and
// *error when it cannot be opened or is not a regular file.
bool open_lock_file(const std::filesystem::path& path, std::intptr_t* handle, std::string* error);
// One attempt to take the exclusive lock without waiting; *error set on `failed`.
LockAttempt try_lock_file(std::intptr_t handle, std::string* error);
// Releases the lock and closes the file.
void close_lock_file(std::intptr_t handle);

}  // namespace kiv::platform
