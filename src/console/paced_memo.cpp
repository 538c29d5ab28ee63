/*
 * The line is written before the pause and events are handled after it, so waiting events are held
 * up by the pause.
 */
#include "console/paced_memo.hpp"

#include "platform/clock.hpp"

namespace kiv::console {

void PacedMemo::replace_line(std::size_t y, std::string_view text) {
    memo_.replace_line(y, text);
    platform::sleep_ms(kMemoPauseMs);
    memo_.process_events();
}

}  // namespace kiv::console
