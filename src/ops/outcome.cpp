/*
 * Turns error codes and firmware modes into fixed texts, and a module's numeric mode answer into a
 * mode. The views returned point at string literals, so they stay valid for the whole run and can
 * be kept without a copy.
 */
#include "ops/outcome.hpp"

#include "kivlib/device_control.hpp"

namespace kiv::ops {

std::string_view error_name(ErrorCode code) {
    switch (code) {
        case ErrorCode::none:
            return "ok";
        case ErrorCode::no_module:
            return "no_module";
        case ErrorCode::module_busy:
            return "module_busy";
        case ErrorCode::module_in_use:
            return "module_in_use";
        case ErrorCode::module_lost:
            return "module_lost";
        case ErrorCode::module_refused:
            return "module_refused";
        case ErrorCode::test_failed:
            return "test_failed";
        case ErrorCode::image_invalid:
            return "image_invalid";
        case ErrorCode::image_for_other_module:
            return "image_for_other_module";
        case ErrorCode::image_older:
            return "image_older";
        case ErrorCode::file_unreadable:
            return "file_unreadable";
        case ErrorCode::file_does_not_fit:
            return "file_does_not_fit";
        case ErrorCode::interrupted:
            return "interrupted";
        case ErrorCode::io_error:
            return "io_error";
    }
    // Reached only by a value outside the enumerators, such as a cast integer. The switch has no
    // default, so a compiler that checks enum switches can point out a new code without a name.
    return "io_error";
}

std::string_view mode_name(FirmwareMode mode) {
    switch (mode) {
        case FirmwareMode::normal:
            return "normal";
        case FirmwareMode::update:
            return "update";
        case FirmwareMode::flash_builder:
            return "flash builder";
        case FirmwareMode::unknown:
            break;
    }
    return "unknown";
}

FirmwareMode firmware_mode_of(std::uint32_t answer) {
    // An answer equal to none of the three constants becomes unknown, not an error.
    if (answer == fw_mode::normal) return FirmwareMode::normal;
    if (answer == fw_mode::update) return FirmwareMode::update;
    if (answer == fw_mode::flash_builder) return FirmwareMode::flash_builder;
    return FirmwareMode::unknown;
}

}  // namespace kiv::ops
