// Which process a lock file names as its holder.
#include <cstdint>
#include <string>

#include "platform/file_lock_system.hpp"
#include "platform/process_alive.hpp"

namespace kiv::platform {

std::string lock_holder_digits(const std::string& text) {
    // A process id as write_lock_holder writes it: decimal, no leading zero,
    // within 32 bits, then the line end and nothing more.
    constexpr std::size_t kMostDigits = 10;
    const std::size_t end = text.find_first_not_of("0123456789");
    if (end == 0 || end == std::string::npos || end > kMostDigits || text[0] == '0') return {};
    if (text.compare(end, std::string::npos, "\n") != 0) return {};
    const std::string digits = text.substr(0, end);
    const std::uint64_t id = std::stoull(digits);
    // 0 and 1 are the system's own (the kernel, init), never a holder we wrote.
    if (id > 0xFFFFFFFFu || id < 2 || !process_runs(id)) return {};
    return digits;
}

}  // namespace kiv::platform
