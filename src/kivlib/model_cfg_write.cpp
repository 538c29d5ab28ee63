#include "kivlib/model_cfg_write.hpp"

#include "kivlib/dev_info.hpp"
#include "kivlib/model_cfg_transfer.hpp"
#include "kivlib/version_str.hpp"

namespace kiv {

namespace {

// The older firmware's reader in the shape of a selected command.
bool get_model_cfg_older_fw_selected(kiv_handle handle, std::span<std::uint8_t> rec) {
    if (rec.size() < kModelCfgReadBytes) return false;
    return kiv_get_model_cfg_older_fw(handle, rec.first<kModelCfgReadBytes>());
}

}  // namespace

bool kiv_set_model_cfg_older_fw(kiv_handle handle, std::span<const std::uint8_t> cfg) {
    // An empty record would make the writer carry the module's own record over.
    if (cfg.empty()) return false;
    return update_dev_info_older_fw(handle, nullptr, {}, cfg);
}

bool set_model_cfg_newer_fw(kiv_handle handle, std::span<const std::uint8_t> cfg) {
    if (cfg.empty()) return false;
    return update_dev_info_newer_fw(handle, nullptr, {}, cfg);
}

model_cfg_reader select_get_model_cfg(kiv_handle handle) {
    int result = 0;
    if (!compare_with_first_newer_firmware(handle, &result)) return nullptr;
    return result < 0 ? &get_model_cfg_older_fw_selected : &get_model_cfg_newer_fw;
}

model_cfg_writer select_set_model_cfg(kiv_handle handle) {
    int result = 0;
    if (!compare_with_first_newer_firmware(handle, &result)) return nullptr;
    return result < 0 ? &kiv_set_model_cfg_older_fw : &set_model_cfg_newer_fw;
}

}  // namespace kiv
