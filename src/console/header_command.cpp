/*
 * Performs the read, then shows its outcome before touching the caller's header, so a failed read
 * leaves *hdr as it was.
 */
#include "console/header_command.hpp"

#include "console/outcome.hpp"
#include "ops/header.hpp"

namespace kiv::console {

bool get_header_command(UiPort& ui, kiv_fw_hdr* hdr, ops::Session& session) {
    const auto read = ops::read_header(session);
    if (!show_outcome(ui, session, read.outcome, ClearLog::always)) return false;
    if (hdr) *hdr = read.value;
    return true;
}

}  // namespace kiv::console
