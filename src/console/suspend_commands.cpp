#include "console/suspend_commands.hpp"

#include "console/form1.hpp"
#include "console/module_open.hpp"
#include "console/outcome.hpp"
#include "hid/transport.hpp"
#include "kivlib/diag.hpp"
#include "log/log.hpp"

namespace kiv::console {

bool suspend_command(UiPort& ui) {
    kiv_dev_id id;
    kiv_handle handle = open_module_or_fail(ui, "Fail to enter Suspend mode.\r\n", &id);
    if (handle == kInvalidHandle) return false;
    bool ok = true;
    const std::uint32_t cameras = camera_count(id.pid);
    for (std::uint32_t c = 0; c < cameras && ok; ++c) {
        if (!kiv_set_reg(handle, c, cam_reg::selector, cam_reg::power, cam_reg::suspend_first)) {
            log_printf("Fail to set cam[%d] reg. @ %s()\r\n", static_cast<int>(c), "TForm1::Button1Click");
            ok = false;
        } else if (!kiv_set_reg(handle, c, cam_reg::selector, cam_reg::power, cam_reg::suspend_second)) {
            log_printf("Fail to set cam[%d] reg.\r\n", static_cast<int>(c));
            ok = false;
        }
    }
    if (ok) {
        write_outcome(ui, "Enter Suspend mode.\r\n");
    } else {
        write_outcome(ui, "Fail to enter Suspend mode.\r\n");
        log_clear();
    }
    kiv_close_dev(handle);
    return ok;
}

bool leave_suspend_command(UiPort& ui) {
    kiv_dev_id id;
    kiv_handle handle = open_module_or_fail(ui, "Fail to leave Suspend mode.", &id);
    if (handle == kInvalidHandle) return false;
    bool ok = true;
    const std::uint32_t cameras = camera_count(id.pid);
    for (std::uint32_t c = 0; c < cameras && ok; ++c) {
        if (!kiv_set_reg(handle, c, cam_reg::selector, cam_reg::power, cam_reg::wake)) {
            log_printf("Fail to set cam[%d] reg.\r\n", static_cast<int>(c));
            ok = false;
        }
    }
    if (ok) {
        write_outcome(ui, "Leave Suspend mode.\r\n");
    } else {
        write_outcome(ui, "Fail to leave Suspend mode.\r\n");
        log_clear();
    }
    kiv_close_dev(handle);
    return ok;
}

void Form1::Button1Click() { suspend_command(ui()); }
void Form1::Button2Click() { leave_suspend_command(ui()); }

}  // namespace kiv::console
