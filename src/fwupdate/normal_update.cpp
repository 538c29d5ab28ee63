#include "fwupdate/normal_update.hpp"

#include <span>

#include "config/default_model_cfg.hpp"
#include "fwupdate/flash_fit.hpp"
#include "fwupdate/update_plan.hpp"
#include "fwupdate/update_progress.hpp"
#include "fwupdate/ver_str_patch.hpp"
#include "kivlib/device_control.hpp"
#include "kivlib/flash.hpp"
#include "kivlib/mode_switch.hpp"
#include "kivlib/model_cfg_transfer.hpp"
#include "kivlib/raw_image.hpp"
#include "log/log.hpp"

namespace kiv {

namespace {

using Cfg = std::span<const std::uint8_t>;
using CfgOut = std::span<std::uint8_t, kModelCfgReadBytes>;

std::uint32_t code_length(const fw_image& image) {
    return static_cast<std::uint32_t>(image.normal_code.size());
}

bool code_fits_module(kiv_handle handle, std::uint32_t length) {
    kiv_fw_hdr module_hdr;
    if (!kiv_get_fw_hdr(handle, &module_hdr, nullptr)) {
        log_printf("Fail to get the firmware header.\r\n");
        return false;
    }
    return check_code_fits_module(module_hdr, "normal code", length, LineEnd::crlf);
}

// The firmware generations of methods 0 and 2: which reader, mode switch and
// code writer they take. Both carry a model configuration through the update.
struct CfgCarryingGeneration {
    const char* first_line;
    bool (*read_model_cfg)(kiv_handle, CfgOut);
    bool (*switch_mode)(kiv_handle&, std::uint16_t&, std::uint16_t&, std::uint32_t mode, Cfg cfg,
                        Cfg ver_str);
    bool (*set_normal_code)(kiv_handle, Cfg ver_str, Cfg cfg, const std::uint8_t* code, std::uint32_t len);
};

constexpr CfgCarryingGeneration kR61{
    "update r61 to new\r\n",
    kiv_get_model_cfg_older_fw,
    [](kiv_handle& h, std::uint16_t& vid, std::uint16_t& pid, std::uint32_t mode, Cfg cfg, Cfg ver_str) {
        return kiv_switch_mode_older_fw(vid, pid, h, mode, cfg, ver_str);
    },
    kiv_set_normal_code_older_fw,
};

// The mode switch of this generation rewrites the module's own version-string
// record; only the code writer gets the patched one.
constexpr CfgCarryingGeneration kR206Old{
    "update r206 old\r\n",
    kiv_get_model_cfg,
    [](kiv_handle& h, std::uint16_t& vid, std::uint16_t& pid, std::uint32_t mode, Cfg cfg, Cfg) {
        return kiv_switch_mode(vid, pid, h, mode, cfg);
    },
    kiv_set_normal_code,
};

// Methods 0 and 2: the record is read and patched and the model configuration
// gathered before the switch; a failed code write still returns the module to
// normal mode, but the result stays a failure.
bool update_carrying_model_cfg(const CfgCarryingGeneration& gen, kiv_handle& handle, std::uint16_t& vid,
                               std::uint16_t& pid, const fw_image& image) {
    log_printf("%s", gen.first_line);
    kiv_ver_str rec;
    if (!kiv_get_version_str(handle, &rec)) {
        log_printf("Fail to get the version string.\r\n");
        return false;
    }
    patch_normal_code_version(rec, image);

    kiv_model_cfg cfg;
    if (!image.default_model_cfg_table.empty()) {
        cfg = default_model_cfg_record(image.default_model_cfg_table);
    } else if (!gen.read_model_cfg(handle, cfg.bytes)) {
        log_printf("Fail to get the model configuration.\r\n");
        return false;
    }

    report_update_step(UpdateStep::switch_to_update);
    log_printf("Switch to the update mode.\r\n");
    if (!gen.switch_mode(handle, vid, pid, dev_mode::update, cfg.bytes, rec.bytes)) {
        log_printf("Fail to switch to the update mode.\r\n");
        return false;
    }
    // Stopped here, the module goes back to normal mode with the code it had.
    bool ok = !stop_at_safe_point();
    if (ok) {
        report_update_step(UpdateStep::write_code);
        log_printf("Updating the firmware, please wait.\r\n");
        ok = gen.set_normal_code(handle, rec.bytes, cfg.bytes, image.normal_code.data(), code_length(image));
        if (ok)
            report_update_step(UpdateStep::code_written);
        else
            log_printf("Fail to set the normal code.\r\n");
    }

    report_update_step(UpdateStep::switch_to_normal);
    log_printf("Switch to the normal mode.\r\n");
    if (!gen.switch_mode(handle, vid, pid, dev_mode::normal, cfg.bytes, rec.bytes)) {
        log_printf("Fail to switch to the normal mode.\r\n");
        ok = false;
    }
    return ok;
}

// Methods 1 and 3: the switch takes the default table along (if any), the
// record is read from the update code.
bool update_after_switch(const char* first_line, kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid,
                         const fw_image& image) {
    log_printf("%s", first_line);
    report_update_step(UpdateStep::switch_to_update);
    log_printf("Switch to the update mode.\r\n");
    kiv_model_cfg table;
    Cfg cfg;
    if (!image.default_model_cfg_table.empty()) {
        table = default_model_cfg_record(image.default_model_cfg_table);
        cfg = table.bytes;
    }
    if (!kiv_switch_mode(vid, pid, handle, dev_mode::update, cfg)) {
        log_printf("Fail to switch to the update mode.\r\n");
        return false;
    }
    return write_code_and_return_to_normal(handle, vid, pid, image);
}

}  // namespace

bool write_code_and_return_to_normal(kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid,
                                     const fw_image& image) {
    kiv_ver_str rec;
    if (!kiv_get_version_str(handle, &rec)) {
        log_printf("Fail to get the version string.\r\n");
        return false;
    }
    patch_normal_code_version(rec, image);

    // Stopped here, the module goes back to normal mode with the code it had.
    const bool stopped = stop_at_safe_point();
    if (!stopped) {
        report_update_step(UpdateStep::write_code);
        log_printf("Updating the firmware, please wait.\r\n");
        if (!kiv_set_normal_code(handle, rec.bytes, {}, image.normal_code.data(), code_length(image))) {
            log_printf("Fail to set the normal code.\r\n");
            return false;
        }
        report_update_step(UpdateStep::code_written);
    }
    report_update_step(UpdateStep::switch_to_normal);
    log_printf("Switch to the normal mode.\r\n");
    if (!kiv_switch_mode(vid, pid, handle, dev_mode::normal, {})) {
        log_printf("Fail to switch to the normal mode.\r\n");
        return false;
    }
    return !stopped;
}

bool update_from_older_fw(kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid, const fw_image& image) {
    return update_carrying_model_cfg(kR61, handle, vid, pid, image);
}

bool update_for_fw_2_1_0925(kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid,
                            const fw_image& image) {
    return update_carrying_model_cfg(kR206Old, handle, vid, pid, image);
}

bool update_for_fw_2_3_1123(kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid,
                            const fw_image& image) {
    return update_after_switch("update r206\r\n", handle, vid, pid, image);
}

bool update_for_fw_2_3_1204(kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid,
                            const fw_image& image) {
    return update_after_switch("update r207\r\n", handle, vid, pid, image);
}

bool update_normal_code(kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid, const fw_image& image) {
    report_update_step(UpdateStep::prepare);
    int method = update_method::undetermined;
    if (!get_update_method(handle, &method)) {
        log_printf("Failed to determine the update method, the FW in the device might be error.\r\n");
        return false;
    }
    // The code goes to the module's own normal code region: one that does not
    // fit is refused here, before anything is written.
    if (!code_fits_module(handle, code_length(image))) return false;
    // A module running its normal code (or not saying) takes one camera capture
    // first; whether the capture works does not matter to the update.
    std::uint32_t mode = 0;
    if (!kiv_get_fw_mode(handle, &mode) || mode == fw_mode::normal) (void)probe_raw_image(handle, 0);
    // Nothing has been changed on the module yet.
    if (stop_at_safe_point()) return false;

    switch (method) {
        case update_method::from_older_fw:
            return update_from_older_fw(handle, vid, pid, image);
        case update_method::fw_2_3_1123:
            return update_for_fw_2_3_1123(handle, vid, pid, image);
        case update_method::fw_2_1_0925:
            return update_for_fw_2_1_0925(handle, vid, pid, image);
        case update_method::fw_2_3_1204:
            return update_for_fw_2_3_1204(handle, vid, pid, image);
        case update_method::flash_builder:
            return update_from_flash_builder(handle, vid, pid, image);
        default:
            return false;  // get_update_method never succeeds without a method
    }
}

bool update_type_normal(kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid, const fw_image& image) {
    if (update_normal_code(handle, vid, pid, image)) return true;
    log_printf("Fail to update normal code\r\n");
    return false;
}

}  // namespace kiv
