#include "console/version_info_command.hpp"

#include "console/form1.hpp"
#include "console/module_open.hpp"
#include "console/outcome.hpp"
#include "log/log.hpp"

namespace kiv::console {

bool version_info_command(UiPort& ui, kiv_ver_str* rec) {
    kiv_dev_id id;
    kiv_handle handle = open_module_or_fail(ui, "Fail to Get Version String.\r\n", &id);
    if (handle == kInvalidHandle) return false;
    ui.set_text("Label1", module_type_label(id.pid));

    kiv_ver_str local;
    bool ok = get_ver_str(handle, &local);
    write_outcome(ui, ok ? "Get version string done.\r\n" : "Fail to get version string.\r\n");
    log_clear();

    // A failed read leaves the record unfilled: the boxes are emptied rather
    // than showing strings that were never read.
    ui.set_text("edt_boot", ok ? local.text(ver_which::boot) : std::string());
    ui.set_text("edt_normal", ok ? local.text(ver_which::normal) : std::string());
    ui.set_text("edt_update", ok ? local.text(ver_which::update) : std::string());
    if (ok && rec) *rec = local;
    kiv_close_dev(handle);
    return ok;
}

void Form1::btn_ver_infoClick() { version_info_command(ui()); }

}  // namespace kiv::console
