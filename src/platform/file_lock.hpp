#pragma once
// An exclusive lock that cooperating processes take on a lock file, e.g. to
// run one load-change-save sequence on a shared file at a time.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace kiv::platform {

class FileLock {
public:
    // How often a waiting process tries again, on the clock in force.
    static constexpr std::uint32_t kPollMs = 50;

    // Takes the lock on `lock_path` (created when missing, left in place
    // afterwards), waiting up to `wait_ms` while another process holds it.
    // Null and *error (naming the lock file) when the wait ran out or the lock
    // file cannot be created, opened or locked.
    // While it waits the lock file names the holder's process id; `on_wait`
    // (when given) is told it once, when the wait begins (empty when unknown),
    // and the error after a vain wait names it.
    static std::unique_ptr<FileLock> acquire(
        const std::filesystem::path& lock_path, std::uint32_t wait_ms, std::string* error,
        const std::function<void(const std::string& holder)>& on_wait = {});
    // Releases the lock.
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    FileLock(std::filesystem::path path, std::intptr_t handle) : path_(std::move(path)), handle_(handle) {}
    std::filesystem::path path_;
    std::intptr_t handle_;
};

}  // namespace kiv::platform
