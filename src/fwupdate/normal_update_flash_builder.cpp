// Method 4: the module runs the flash builder. The flash builder hands over to
// the update code on request (report 33), which restarts the module; from
// there on the update is that of methods 1 and 3.
#include "fwupdate/normal_update.hpp"
#include "fwupdate/update_progress.hpp"
#include "kivlib/device_control.hpp"
#include "kivlib/flash.hpp"
#include "kivlib/mode_switch.hpp"
#include "log/log.hpp"

namespace kiv {

bool update_from_flash_builder(kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid,
                               const fw_image& image) {
    report_update_step(UpdateStep::switch_to_update);
    log_printf("Switch to the update mode.\r\n");
    // The hand-over restarts the module: no other module may pass for it afterwards.
    const OtherModules others = note_other_modules(handle, vid, pid);
    const FwRegionDesc update_code = image.hdr.region(FwRegion::update_code);
    // The module may leave the bus on the hand-over before its answer arrives.
    const kiv_handle h = handle;
    if (!request_restart(h, [&] {
            return kiv_set_update_hdr(h, update_hdr_kind::switch_to_update, update_code.offset,
                                      update_code.length, 0);
        })) {
        log_printf("Failed to switch to the update mode.\r\n");
        return false;
    }

    kiv_close_dev(handle);
    handle = kInvalidHandle;
    log_printf("Open the device again.");
    // A module that never seemed to leave is no error here: the scan below decides.
    (void)wait_dev_disconnect(vid, pid, others);
    if (!_scan_dev(handle, vid, pid, others)) {
        log_printf(" Failed.\r\n");
        log_other_modules_left_alone(others);
        return false;
    }
    log_printf("done\r\n");

    kiv_fw_hdr hdr;
    if (!kiv_get_fw_hdr(handle, &hdr, nullptr)) {
        log_printf("Switch to update mode failed, ");
        log_printf("it can't get the firmware header.\r\n");
        return false;
    }
    // The header still names the flash builder's normal mode: the update code
    // runs now, and the header must say so before the code is written.
    if (hdr.mode_bit() != dev_mode::update && !kiv_set_dev_mode(handle, dev_mode::update, {})) {
        log_printf("Fail to set the device mode.\r\n");
        return false;
    }
    return write_code_and_return_to_normal(handle, vid, pid, image);
}

}  // namespace kiv
