/*
 * Takes an exclusive file lock by polling: open the file, try without blocking, sleep, try again
 * until the wait is used up. The system-specific calls do the locking, and this loop adds the
 * timing, the holder's name and the messages. On success the handle passes to the FileLock, whose
 * destructor closes it; the failure paths after the open close it here.
 */
#include "platform/file_lock.hpp"
#include "platform/path_text.hpp"

#include <algorithm>

#include "platform/clock.hpp"
#include "platform/file_lock_system.hpp"

namespace kiv::platform {

std::unique_ptr<FileLock> FileLock::acquire(const std::filesystem::path& lock_path, std::uint32_t wait_ms,
                                            std::string* error,
                                            const std::function<void(const std::string& holder)>& on_wait) {
    std::intptr_t handle = -1;
    std::string why;
    if (!open_lock_file(lock_path, &handle, &why)) {
        if (error) *error = why;
        return nullptr;
    }
    std::uint32_t waited = 0;
    std::string holder;
    for (;;) {
        switch (try_lock_file(handle, &why)) {
            case LockAttempt::taken:
                write_lock_holder(handle);
                // The constructor is private, so make_unique could not reach it.
                return std::unique_ptr<FileLock>(new FileLock(lock_path, handle));
            case LockAttempt::failed:
                close_lock_file(handle);
                if (error) *error = "cannot lock " + path_text(lock_path) + ": " + why;
                return nullptr;
            case LockAttempt::held_elsewhere:
                break;
        }
        // True on the first pass only, as each pause is above zero. With wait_ms 0, on_wait is
        // still told before the attempt is given up.
        if (waited == 0) {
            holder = read_lock_holder(handle);
            if (on_wait) on_wait(holder);
        }
        if (waited >= wait_ms) break;
        // Cuts the last pause to fit: a wait of 120 sleeps 50, 50 and 20, then tries a final time.
        const std::uint32_t pause = std::min(kPollMs, wait_ms - waited);
        sleep_ms(pause);
        waited += pause;
    }
    close_lock_file(handle);
    if (error) {
        const std::string who =
            holder.empty() ? "another program" : "another program (process " + holder + ")";
        *error = who + " holds the lock " + path_text(lock_path) + " (waited " +
                 std::to_string(wait_ms / 1000) + "." + std::to_string(wait_ms % 1000 / 100) + " s)";
    }
    return nullptr;
}

FileLock::~FileLock() { close_lock_file(handle_); }

}  // namespace kiv::platform
