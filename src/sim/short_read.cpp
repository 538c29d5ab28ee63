// The fault of a module whose answer to a get arrives cut short (firmware
// that sends a shorter report than its descriptor declares, a flaky hub): the
// host gets only the first bytes; the rest of its buffer keeps what it held.
#include <algorithm>

#include "sim/module.hpp"

namespace kiv::sim {

std::size_t SimModule::delivered_length(std::uint8_t report, std::size_t full) {
    auto& cut = s_.faults.short_read_at;
    if (cut.count == 0 || cut.seen >= cut.count) return full;
    if (cut.report != 0 && cut.report != report) return full;
    if (++cut.seen < cut.count) return full;
    return std::min<std::size_t>(cut.length, full);
}

}  // namespace kiv::sim
