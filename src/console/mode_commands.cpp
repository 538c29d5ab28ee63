#include "console/mode_commands.hpp"

#include "console/form1.hpp"
#include "console/module_open.hpp"
#include "console/outcome.hpp"
#include "kivlib/device_control.hpp"
#include "kivlib/mode_switch.hpp"
#include "log/log.hpp"

namespace kiv::console {

namespace {

struct SwitchLines {
    const char* done;
    const char* failed;  // also when no module is found
};

SwitchLines switch_lines(std::uint32_t mode) {
    if (mode & 1u) return {"Switch the kiv to Update mode.\r\n", "Fail to switch to Update mode.\r\n"};
    return {"Switch the kiv to Normal mode.\r\n", "Fail to switch to Normal mode.\r\n"};
}

void write_mode_line(UiPort& ui, std::uint32_t mode) {
    if (mode == fw_mode::normal)
        write_outcome(ui, "Fw in Normal mode.\r\n");
    else if (mode == fw_mode::update)
        write_outcome(ui, "Fw in Boot mode.\r\n");
    else
        write_outcome(ui, "Fw in unknow mode.\r\n");
}

}  // namespace

bool switch_mode_command(UiPort& ui, std::uint32_t mode) {
    const SwitchLines lines = switch_lines(mode);
    kiv_dev_id id;
    kiv_handle handle = open_module_or_fail(ui, lines.failed, &id);
    if (handle == kInvalidHandle) return false;
    const bool ok = uses_older_mode_switch(id) ? kiv_switch_mode_r61(id.vid, id.pid, handle, mode, {}, {})
                                               : kiv_switch_mode(id.vid, id.pid, handle, mode, {});
    if (ok) {
        write_outcome(ui, "%s", lines.done);
    } else {
        write_outcome(ui, "%s", lines.failed);
        log_clear();
    }
    // The slot holds the module as it came back from the reset, if it did.
    kiv_close_dev(handle);
    return ok;
}

bool get_mode_command(UiPort& ui) {
    kiv_dev_id id;
    kiv_handle handle = kiv_chk_dev(&id);
    if (handle == kInvalidHandle) {
        // The operator sees why: the log so far, ending with the search's own failure line.
        ui.memo(Window::main).append_line(log_history());
        log_clear();
        return false;
    }
    std::uint32_t mode = 0;
    const bool ok = read_module_mode(handle, id, &mode);
    kiv_close_dev(handle);
    // No mode line after a failed read: there is no mode to name.
    if (!ok) {
        write_outcome(ui, "Fail to check fw mode.\r\n");
        return false;
    }
    write_mode_line(ui, mode);
    return true;
}

void Form1::Button9Click() { switch_mode_command(ui_, dev_mode::normal); }
void Form1::Button10Click() { switch_mode_command(ui_, dev_mode::update); }
void Form1::Button11Click() { get_mode_command(ui_); }

}  // namespace kiv::console
