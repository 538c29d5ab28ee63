#include "kivlib/model_cfg_write.hpp"

#include "kivlib/dev_info.hpp"
#include "kivlib/model_cfg_transfer.hpp"
#include "kivlib/version_str.hpp"

namespace kiv {

namespace {

// The r61 reader in the shape of a selected command.
bool get_model_cfg_r61_selected(kiv_handle handle, std::span<std::uint8_t> rec) {
    if (rec.size() < kModelCfgReadBytes) return false;
    return kiv_get_model_cfg_r61(handle, rec.first<kModelCfgReadBytes>());
}

// -1 (older than 2.2.1103.1), 0 or 1; false when the version is unreadable.
bool compare_with_r156_generation(kiv_handle handle, int* result) {
    return kiv_fw_ver_cmp(result, handle, ver_which::normal, kFwVer2_2_1103_1);
}

}  // namespace

bool kiv_set_model_cfg_r61(kiv_handle handle, std::span<const std::uint8_t> cfg) {
    // An empty record would make the writer carry the module's own record over.
    if (cfg.empty()) return false;
    return _update_dev_info_r61(handle, nullptr, {}, cfg);
}

bool set_model_cfg_r156(kiv_handle handle, std::span<const std::uint8_t> cfg) {
    if (cfg.empty()) return false;
    return _update_dev_info_r156(handle, nullptr, {}, cfg);
}

model_cfg_reader _sel_get_model_cfg(kiv_handle handle) {
    int result = 0;
    if (!compare_with_r156_generation(handle, &result)) return nullptr;
    return result < 0 ? &get_model_cfg_r61_selected : &get_model_cfg_r156;
}

model_cfg_writer _sel_set_model_cfg(kiv_handle handle) {
    int result = 0;
    if (!compare_with_r156_generation(handle, &result)) return nullptr;
    return result < 0 ? &kiv_set_model_cfg_r61 : &set_model_cfg_r156;
}

}  // namespace kiv
