#include "console/suspend_commands.hpp"

#include "console/outcome.hpp"
#include "ops/cameras.hpp"

namespace kiv::console {

bool suspend_command(UiPort& ui, ops::Session& session) {
    // A camera's failed first write is logged as reported by the button's handler.
    return show_outcome(ui, session, ops::suspend_cameras(session, "TForm1::Button1Click"),
                        ClearLog::on_failure);
}

bool leave_suspend_command(UiPort& ui, ops::Session& session) {
    return show_outcome(ui, session, ops::resume_cameras(session), ClearLog::on_failure);
}

}  // namespace kiv::console
