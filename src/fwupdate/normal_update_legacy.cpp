// The product 0x3001 module: its 184-byte version-string record, the older
// model configuration reader, mode switch and code writer throughout.
#include "codec/bytes.hpp"
#include "config/model_cfg.hpp"
#include "fwupdate/flash_fit.hpp"
#include "fwupdate/normal_update.hpp"
#include "fwupdate/update_progress.hpp"
#include "fwupdate/ver_str_patch.hpp"
#include "kivlib/device_control.hpp"
#include "kivlib/flash.hpp"
#include "kivlib/mode_switch.hpp"
#include "kivlib/model_cfg_transfer.hpp"
#include "kivlib/raw_image.hpp"
#include "log/log.hpp"

namespace kiv {

bool update_normal_code_legacy_open(kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid,
                                    const fw_image_legacy& image) {
    kiv_ver_str_8bit rec;
    codec::put_u16le(rec.bytes, 0, static_cast<std::uint16_t>(kVerStr8BitSize));  // how much to read
    if (!kiv_get_version_str_len(handle, rec.bytes)) {
        log_printf("Fail to get the version string.\n");
        return false;
    }
    patch_normal_code_version(rec, image);

    report_update_step(UpdateStep::prepare);
    kiv_model_cfg cfg;
    if (!kiv_get_model_cfg_older_fw(handle, cfg.bytes)) {
        log_printf("Fail to get the model configuration.\n");
        return false;
    }
    (void)probe_raw_image(handle, 0);
    // The code goes to the module's own normal code region: one that does not
    // fit is refused here, before anything is written.
    kiv_fw_hdr module_hdr;
    if (!kiv_get_fw_hdr(handle, &module_hdr, nullptr)) {
        log_printf("Fail to get the firmware header.\r\n");
        return false;
    }
    if (!check_code_fits_module(module_hdr, "normal code",
                                static_cast<std::uint32_t>(image.normal_code.size()), LineEnd::crlf))
        return false;
    // Nothing has been changed on the module yet.
    if (stop_at_safe_point()) return false;

    report_update_step(UpdateStep::switch_to_update);
    log_printf("Switch to the update mode.\r\n");
    if (!kiv_switch_mode_older_fw(vid, pid, handle, dev_mode::update, cfg.bytes, rec.bytes)) {
        log_printf("Fail to switch to the update mode.\r\n");
        return false;
    }
    bool ok = !stop_at_safe_point();
    if (ok) {
        report_update_step(UpdateStep::write_code);
        log_printf("Updating the firmware, please wait.\r\n");
        ok = kiv_set_normal_code_older_fw(handle, rec.bytes, cfg.bytes, image.normal_code.data(),
                                          static_cast<std::uint32_t>(image.normal_code.size()));
        if (ok)
            report_update_step(UpdateStep::code_written);
        else
            log_printf("Fail to set the normal code.\r\n");
    }

    // Back to the normal code even after a failed or stopped write; the result stays a failure.
    report_update_step(UpdateStep::switch_to_normal);
    log_printf("Switch to the normal mode.\r\n");
    if (!kiv_switch_mode_older_fw(vid, pid, handle, dev_mode::normal, cfg.bytes, rec.bytes)) {
        log_printf("Fail to switch to the normal mode.\r\n");
        ok = false;
    }
    return ok;
}

bool update_normal_code_legacy(std::uint16_t vid, std::uint16_t pid, const fw_image_legacy& image) {
    kiv_handle handle = kInvalidHandle;
    if (!_open_or_scan_dev(handle, vid, pid)) {
        log_printf("Fail to open the USB HID device.\r\n");
        return false;
    }
    const bool ok = update_normal_code_legacy_open(handle, vid, pid, image);
    kiv_close_dev(handle);
    return ok;
}

}  // namespace kiv
