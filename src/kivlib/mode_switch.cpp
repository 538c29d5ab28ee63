#include "kivlib/mode_switch.hpp"

#include "kivlib/dev_info.hpp"
#include "kivlib/device_control.hpp"
#include "log/log.hpp"

namespace kiv {

namespace {

using DevInfoWriterFn = bool (*)(kiv_handle, kiv_fw_hdr*, std::span<const std::uint8_t>,
                                 std::span<const std::uint8_t>);

bool set_dev_mode(kiv_handle handle, std::uint32_t mode, std::span<const std::uint8_t> model_cfg,
                  std::span<const std::uint8_t> ver_str, DevInfoWriterFn writer, const char* name) {
    kiv_fw_hdr hdr;
    if (!kiv_get_fw_hdr(handle, &hdr, nullptr)) {
        log_printf("Fail to get the firmware header.\r\n");
        log_printf(" @ %s()\r\n", name);
        return false;
    }
    hdr.set_mode_bit(static_cast<std::uint8_t>(mode & 1u));
    if (!writer(handle, &hdr, ver_str, model_cfg)) {
        log_printf("Fail to update the device information.");
        log_printf(" @ %s()\r\n", name);
        return false;
    }
    return true;
}

// Reads the header's mode bit; logs the failure line the switches share.
bool read_mode_bit(kiv_handle handle, std::uint8_t* bit) {
    kiv_fw_hdr hdr;
    if (!kiv_get_fw_hdr(handle, &hdr, nullptr)) {
        log_printf("Fail to get the firmware header.\r\n");
        return false;
    }
    *bit = hdr.mode_bit();
    return true;
}

// Whether the module runs `mode` already. The mode it reports decides: a
// switch that failed after the header was rewritten leaves the header's bit
// naming a mode the module does not run. Only a module that cannot answer the
// firmware-mode query (older firmware) is judged by the header's bit.
bool runs_mode_already(kiv_handle handle, std::uint8_t header_bit, std::uint32_t mode) {
    std::uint32_t running = 0;
    if (!kiv_get_fw_mode(handle, &running)) return header_bit == (mode & 1u);
    return running == ((mode & 1u) ? fw_mode::update : fw_mode::normal);
}

bool check_mode_after_reset(kiv_handle handle, std::uint32_t mode) {
    std::uint8_t bit = 0;
    if (!read_mode_bit(handle, &bit)) return false;
    if (bit == (mode & 1u)) return true;
    log_printf("Fail to change the device mode.\r\n");
    return false;
}

}  // namespace

bool read_module_mode(kiv_handle handle, kiv_dev_id id, std::uint32_t* mode) {
    if (!uses_older_mode_switch(id)) return kiv_get_fw_mode(handle, mode);
    // These modules have no firmware-mode query.
    kiv_fw_hdr hdr;
    if (!kiv_get_fw_hdr(handle, &hdr, nullptr)) return false;
    if (mode) *mode = hdr.mode_bit() ? fw_mode::update : fw_mode::normal;
    return true;
}

bool kiv_set_dev_mode(kiv_handle handle, std::uint32_t mode, std::span<const std::uint8_t> model_cfg) {
    return set_dev_mode(handle, mode, model_cfg, {}, update_dev_info, "kiv_set_dev_mode");
}

bool kiv_set_dev_mode_older_fw(kiv_handle handle, std::uint32_t mode, std::span<const std::uint8_t> model_cfg,
                               std::span<const std::uint8_t> ver_str) {
    return set_dev_mode(handle, mode, model_cfg, ver_str, update_dev_info_older_fw, "kiv_set_dev_mode_r61");
}

bool kiv_switch_mode(std::uint16_t& vid, std::uint16_t& pid, kiv_handle& handle, std::uint32_t mode,
                     std::span<const std::uint8_t> model_cfg) {
    std::uint8_t bit = 0;
    if (!read_mode_bit(handle, &bit)) return false;
    if (runs_mode_already(handle, bit, mode)) return true;
    if (!kiv_set_dev_mode(handle, mode, model_cfg)) {
        log_printf("Fail to set the device mode.\r\n");
        return false;
    }
    if (!kiv_reset_dev(handle, vid, pid)) {
        log_printf("Fail to reset the device.\r\n");
        return false;
    }
    return check_mode_after_reset(handle, mode);
}

bool kiv_switch_mode_older_fw(std::uint16_t& vid, std::uint16_t& pid, kiv_handle& handle, std::uint32_t mode,
                              std::span<const std::uint8_t> model_cfg,
                              std::span<const std::uint8_t> ver_str) {
    std::uint8_t bit = 0;
    if (!read_mode_bit(handle, &bit)) return false;
    if (bit == (mode & 1u)) return true;
    if (!kiv_set_dev_mode_older_fw(handle, mode, model_cfg, ver_str)) {
        log_printf("Fail to set the device mode.\r\n");
        return false;
    }
    // Older firmware knows no device-control reset: the header's reset request does it.
    const OtherModules others = note_other_modules(handle, vid, pid);
    if (!request_header_reset(handle)) return false;
    if (!wait_dev_reconnect(handle, vid, pid, false, others)) return false;
    return check_mode_after_reset(handle, mode);
}

}  // namespace kiv
