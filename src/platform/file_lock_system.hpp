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
// The lock file names its holder: this process's id, written through the
// holding handle after the lock was taken. The text starts at the second
// byte (Windows locks the first), and reads through any handle.
void write_lock_holder(std::intptr_t handle);
// The holder's process id as the lock file says it; empty when it says none.
std::string read_lock_holder(std::intptr_t handle);

// Why a lock file that is a link (`kind`: "a symbolic link", ...) is not used:
// the lock's writes would reach the file it names.
inline std::string lock_link_refusal(const std::string& path, const std::string& kind) {
    return "the lock file " + path + " is " + kind +
           ", which the lock would write through into another file; remove it and run again";
}

// The holder's id in `text`, the lock file from its second byte on: only
// what write_lock_holder writes ("N\n", N a process id), and only while that
// process runs; empty otherwise. Another program's lock file, or one a holder
// that ended left behind, names no process of ours (lock_holder.cpp).
std::string lock_holder_digits(const std::string& text);

}  // namespace kiv::platform
