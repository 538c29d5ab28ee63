/*
 * Decides how a module is to be updated by comparing the version of its update code with fixed
 * reference versions. One decision picks the update procedure, another builds on it to settle an
 * undecided update type, and a third picks the default model configuration table and records it in
 * the image. The module is only queried here, and the answers go back through the output
 * arguments.
 */
#include "fwupdate/update_plan.hpp"

#include <cstdint>
#include <string>

#include "kivlib/device_control.hpp"
#include "kivlib/version_str.hpp"
#include "log/log.hpp"

namespace kiv {

namespace {

bool parse_refs(std::uint64_t* a, std::string_view ra, std::uint64_t* b, std::string_view rb,
                std::uint64_t* c, std::string_view rc) {
    // Stops at the first reference that does not parse, leaving later outputs untouched, so
    // callers must give up on false.
    if (parse_fw_ver(a, ra) && parse_fw_ver(b, rb) && parse_fw_ver(c, rc)) return true;
    log_printf("Fail to convert version string to version number\r\n");
    return false;
}

}  // namespace

// An explicit normal or flash_layout request passes through without asking the module; only decide
// is resolved and overwritten.
bool check_fw_type(kiv_handle handle, const fw_image& image, int* type) {
    if (*type == update_type::normal || *type == update_type::flash_layout) return true;
    int method = update_method::undetermined;
    // Anything but the three known types is a caller's mistake; refuse it rather than pass it on.
    if (*type != update_type::decide || !get_update_method(handle, &method)) {
        log_printf("Fail to get fw type\r\n");
        return false;
    }
    if (method == update_method::from_older_fw) {
        // Older firmware gets the flash layout update only if the image's own normal code version
        // parses; otherwise the type falls back to normal.
        std::uint64_t image_version = 0;
        *type = parse_fw_ver(&image_version, image.ver_str.text(ver_which::normal))
                    ? update_type::flash_layout
                    : update_type::normal;
    } else {
        *type = update_type::normal;
    }
    return true;
}

bool get_update_method(kiv_handle handle, int* method) {
    *method = update_method::undetermined;
    log_printf("----------------------------------\r\nCheck the FW mode ");

    std::uint32_t mode = 0;
    // Only the flash builder mode settles the method by itself. A failed mode read is merely
    // logged as unknown, and the version string decides.
    const bool mode_read = kiv_get_fw_mode(handle, &mode);
    if (mode_read && mode == fw_mode::flash_builder) {
        log_printf(" -> FlashBuilder Mode.\r\n");
        *method = update_method::flash_builder;
        return true;
    }
    if (mode_read && mode == fw_mode::normal)
        log_printf(" -> Normal Mode.\r\n");
    else if (mode_read && mode == fw_mode::update)
        log_printf(" -> Update Mode.\r\n");
    else
        log_printf(" -> Unknown\r\n");

    kiv_ver_str versions;
    if (!get_ver_str(handle, &versions)) {
        log_printf("Fail to get the version string.\r\n");
        return false;
    }
    std::uint64_t update_version = 0;
    // An update code version that cannot be parsed counts as older firmware, which is a successful
    // answer and not an error.
    if (!parse_fw_ver(&update_version, versions.text(ver_which::update))) {
        *method = update_method::from_older_fw;
        return true;
    }
    std::uint64_t v1123 = 0, v1204 = 0, v0925 = 0;
    if (!parse_refs(&v1123, kFwVer2_3_1123_1, &v1204, kFwVer2_3_1204_1, &v0925, kFwVer2_1_0925_1))
        return false;

    // Stays null when no reference is reached, which selects the oldest method below. The pointers
    // are printed with %s, so the version constants must be null-terminated.
    const char* at_least = nullptr;
    // Newest first, because a new version also passes every lower test: 2.3.1200.1 misses
    // 2.3.1204.1, reaches 2.3.1123.1 and gets fw_2_3_1123.
    if (update_version >= v1204) {
        at_least = kFwVer2_3_1204_1.data();
        *method = update_method::fw_2_3_1204;
    } else if (update_version >= v1123) {
        at_least = kFwVer2_3_1123_1.data();
        *method = update_method::fw_2_3_1123;
    } else if (update_version >= v0925) {
        at_least = kFwVer2_1_0925_1.data();
        *method = update_method::fw_2_1_0925;
    }
    if (at_least) {
        log_printf("----------------------------------\r\n Version >= %s\r\n", at_least);
    } else {
        log_printf("----------------------------------\r\n Version < %s\r\n", kFwVer2_1_0925_1.data());
        *method = update_method::from_older_fw;
    }
    return true;
}

bool check_default_model_cfg(kiv_handle handle, fw_image* image) {
    kiv_ver_str versions;
    if (!get_ver_str(handle, &versions)) {
        log_printf("Fail to get the version string.\r\n");
        return false;
    }
    log_printf("Check the Need of Default Model Config Table -> ");

    std::uint64_t update_version = 0;
    // Here an unreadable version means no table at all, unlike a readable one below 2.2.1103.1,
    // which gets v1_0_2.
    if (!parse_fw_ver(&update_version, versions.text(ver_which::update))) {
        image->default_model_cfg = DefaultModelCfgTable::none;
        return true;
    }
    std::uint64_t v1103 = 0, v1229 = 0, v1311 = 0;
    if (!parse_refs(&v1103, kFwVer2_2_1103_1, &v1229, kFwVer2_3_1229_1, &v1311, kFwVer2_3_1311_2))
        return false;
    log_printf("%llu -> ", static_cast<unsigned long long>(update_version));

    // Starts from the oldest table, and the tests run from the highest bound down: 2.3.1230.1 lies
    // between 2.3.1229.1 and 2.3.1311.2, so it gets v1_2.
    DefaultModelCfgTable table = DefaultModelCfgTable::v1_0_2;
    if (update_version >= v1311)
        table = DefaultModelCfgTable::none;
    else if (update_version >= v1229)
        table = DefaultModelCfgTable::v1_2;
    else if (update_version >= v1103)
        table = DefaultModelCfgTable::v1_1;
    log_printf("%s\r\n", default_model_cfg_name(table));
    image->default_model_cfg = table;
    return true;
}

}  // namespace kiv
