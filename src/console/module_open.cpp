/*
 * Opens the module for a command and, on failure, writes the line before emptying the log; a valid
 * handle is passed on to the caller still open.
 */
#include "console/module_open.hpp"

#include "console/outcome.hpp"
#include "log/log.hpp"

namespace kiv::console {

kiv_handle open_module_or_fail(UiPort& ui, const char* failure_line, kiv_dev_id* id) {
    kiv_dev_id found;
    // The local takes the identifiers when the caller wants none.
    const kiv_handle handle = kiv_chk_dev(id ? id : &found);
    if (handle == kInvalidHandle) {
        write_outcome(ui, "%s", failure_line);
        log_clear();
    }
    return handle;
}

}  // namespace kiv::console
