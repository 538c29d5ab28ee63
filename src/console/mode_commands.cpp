/*
 * Both commands pass an operation's outcome to show_outcome and differ in when the log is emptied:
 * a failed switch empties it whatever the cause, a failed mode read only if no module was found.
 */
#include "console/mode_commands.hpp"

#include "console/outcome.hpp"

namespace kiv::console {

bool switch_mode_command(UiPort& ui, ops::ModeTarget target, ops::Session& session) {
    return show_outcome(ui, session, ops::switch_mode(session, target), ClearLog::on_failure);
}

bool get_mode_command(UiPort& ui, ops::Session& session) {
    return show_outcome(ui, session, ops::read_mode(session).outcome, ClearLog::when_not_found);
}

}  // namespace kiv::console
