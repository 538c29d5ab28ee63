/*
 * Carries one update from a file path to the module: the file is opened, its image loaded into
 * memory, the module opened and the procedure for the update type run on it. The route splits
 * early, since modules that take a legacy image have their own loader and updater, while the
 * others go through check_update_type and run_update_type. A loaded image is released after its
 * procedure has returned, whatever the result.
 */
#include "fwupdate/fw_update.hpp"

#include <memory>
#include <string>

#include "fwupdate/flash_layout.hpp"
#include "fwupdate/image_source.hpp"
#include "fwupdate/legacy_image.hpp"
#include "fwupdate/normal_update.hpp"
#include "fwupdate/update_plan.hpp"
#include "fwupdate/update_progress.hpp"
#include "hid/transport.hpp"
#include "log/log.hpp"
#include "platform/input_file.hpp"
#include "platform/path_text.hpp"

namespace kiv {

namespace {

// No update type is passed in: the caller has already refused a flash layout request, and this
// path runs the one legacy update.
bool update_legacy_module(std::uint16_t vid, std::uint16_t pid, ImageSource& file) {
    fw_image_legacy image;
    if (!load_fw_image_legacy(file, &image)) return false;
    const bool ok = update_normal_code_legacy(vid, pid, image);
    release_fw_image(&image);
    return ok;
}

bool update_module(std::uint16_t vid, std::uint16_t pid, ImageSource& file, int type) {
    // Its areas make the image large; it lives for this update only.
    auto image = std::make_unique<fw_image>();
    // A failed load leaves no buffers in the image, so the early return has nothing to release.
    if (!load_fw_image(vid, pid, file, image.get())) return false;
    const bool ok = check_update_type(vid, pid, *image, type);
    release_fw_image(image.get());
    return ok;
}

}  // namespace

platform::InputFilePtr open_image_file(const std::filesystem::path& path, std::string* why) {
    const std::filesystem::path full = platform::full_input_path(path);
    if (full.empty()) {
        log_printf("\r\nFail to get the full path of [%s].\r\n", platform::path_text(path).c_str());
        if (why) *why = "the full path of " + platform::path_text(path) + " cannot be found";
        return nullptr;
    }
    std::string reason;
    platform::InputFilePtr file = platform::open_input_file(full, &reason);
    if (!file) {
        log_printf("\r\nFail to open the file [%s]\r\n", platform::path_text(full).c_str());
        log_printf("%s.\r\n", reason.c_str());
        if (why) *why = reason;
    }
    return file;
}

bool refuse_flash_layout_of_legacy_module(std::uint16_t vid, std::uint16_t pid, int type) {
    // False means only that this one combination was not asked for. An unknown type passes here,
    // and on the full image route run_update_type turns it down.
    if (!takes_legacy_image({vid, pid}) || type != update_type::flash_layout) return false;
    log_printf("vid=0x%04x, pid=0x%04x don't flash layout update.\r\n", vid, pid);
    return true;
}

bool fw_update_from_file(std::uint16_t vid, std::uint16_t pid, const std::filesystem::path& path, int type) {
    // The source works on the raw pointer, so the owner is declared first and destroyed last.
    platform::InputFilePtr file = open_image_file(path);
    if (!file) return false;
    FileImageSource source(file.get());

    // Refusing before either loader runs means no image is read for a request that cannot be
    // served.
    if (refuse_flash_layout_of_legacy_module(vid, pid, type)) return false;
    if (takes_legacy_image({vid, pid})) return update_legacy_module(vid, pid, source);
    return update_module(vid, pid, source, type);
}

// vid and pid are copies here. Opening the module or running the procedure may change them, and
// the caller does not see it.
bool check_update_type(std::uint16_t vid, std::uint16_t pid, const fw_image& image, int type) {
    kiv_handle handle = kInvalidHandle;
    if (!_open_or_scan_dev(handle, vid, pid)) {
        log_printf("Fail to open the USB HID device.\r\n");
        return false;
    }
    const bool ok = run_update_type(handle, vid, pid, image, type);
    // The procedures may have replaced the handle by the reconnected module's.
    kiv_close_dev(handle);
    return ok;
}

bool run_update_type(kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid, const fw_image& image,
                     int type, const std::filesystem::path& flash_builder) {
    report_update_step(UpdateStep::check_type);
    log_printf("-----------------------\r\nCheck the update type ");
    // The check receives the address of the local type and can change it, so the branches below
    // act on the value it leaves, not on the one requested.
    if (!check_fw_type(handle, image, &type)) {
        log_printf("Fail to check the update type\r\n");
        return false;
    }
    if (type == update_type::normal) {
        log_printf("-> Normal\r\n");
        return update_type_normal(handle, vid, pid, image);
    }
    if (type == update_type::flash_layout) {
        log_printf("-> Flash Layout\r\n");
        return update_type_flash_layout(handle, vid, pid, image, flash_builder);
    }
    log_printf("-> Unsupport update type[%d].\r\n", type);
    return false;
}

}  // namespace kiv
