/*
 * Closes the main window only as the last step of a successful reset, after the outcome line is in
 * its memo; the log history is kept either way.
 */
#include "console/reset_command.hpp"

#include "console/outcome.hpp"
#include "ops/reset.hpp"

namespace kiv::console {

bool reset_command(UiPort& ui, std::uint16_t product, ops::Session& session) {
    const ops::Outcome outcome = ops::reset_module(session, product);
    if (!show_outcome(ui, session, outcome, ClearLog::never)) return false;
    ui.close_main_window();
    return true;
}

}  // namespace kiv::console
