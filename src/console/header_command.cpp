#include "console/header_command.hpp"

#include "console/form1.hpp"
#include "console/module_open.hpp"
#include "console/outcome.hpp"
#include "kivlib/device_control.hpp"
#include "log/log.hpp"

namespace kiv::console {

bool get_header_command(UiPort& ui, kiv_fw_hdr* hdr) {
    kiv_dev_id id;
    // The window has always said this here, although it is about the header.
    kiv_handle handle = open_module_or_fail(ui, "Fail to get version string.\r\n", &id);
    if (handle == kInvalidHandle) return false;
    kiv_fw_hdr local;
    bool ok = kiv_get_fw_hdr(handle, &local, nullptr);
    write_outcome(ui, ok ? "Get fw header done.\r\n" : "Fail to get fw header.\r\n");
    log_clear();
    if (ok && hdr) *hdr = local;
    kiv_close_dev(handle);
    return ok;
}

void Form1::btn_get_headerClick() { get_header_command(ui()); }

}  // namespace kiv::console
