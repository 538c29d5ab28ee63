// Which handler serves which report. One line per report and direction.
#include "sim/module.hpp"
#include "sim/reports.hpp"

namespace kiv::sim {

// Reads r[0] unchecked and relies on set_report having refused empty reports. A false from here or
// from a handler becomes a rejected outcome and leaves the busy counter alone.
bool SimModule::dispatch_set(std::span<const std::uint8_t> r) {
    switch (r[0]) {
        case report::fw_hdr:
            return set_fw_hdr(r);
        case report::dev_ctrl:
            return set_dev_ctrl(r);
        case report::camera_reg:
            return set_camera_reg(r);
        case report::camera_image:
            return set_camera_image(r);
        case report::test_cmd:
            return set_test_cmd(r);
        case report::dev_info:
            return set_dev_info(r);
        case report::code_or_cali:
            // The flash builder's mode takes the code path too, not just update mode.
            return s_.mode == FwMode::normal ? set_calibration(r) : set_code_chunk(r);
        case report::flash_code:
            return set_flash_chunk(r);
        case report::update_hdr:
            return set_update_hdr(r);
        default:
            return false;
    }
}

// The handler gets a zeroed buffer with only the identifier filled in, so bytes it leaves alone
// reach the host as zero; get_calibration relies on this past the end of its area.
bool SimModule::dispatch_get(std::span<std::uint8_t> r) {
    switch (r[0]) {
        case report::fw_hdr:
            return get_fw_hdr(r);
        case report::dev_ctrl:
            return get_dev_ctrl(r);
        case report::camera_image:
            return get_camera_image(r);
        case report::test_cmd:
            return get_test_cmd(r);
        case report::version_string:
            return get_version_string(r);
        case report::update_hdr:
            return get_update_hdr(r);
        case report::model_config:
            return get_model_config(r);
        case report::code_or_cali:
            // No mode test is needed here, because get_calibration itself refuses outside normal
            // mode.
            return get_calibration(r);
        default:
            return false;
    }
}

}  // namespace kiv::sim
