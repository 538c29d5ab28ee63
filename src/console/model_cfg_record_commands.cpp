#include "console/model_cfg_record_commands.hpp"

#include <string>

#include "config/model_cfg.hpp"
#include "config/model_cfg_fit.hpp"
#include "config/model_cfg_module.hpp"
#include "console/module_open.hpp"
#include "console/outcome.hpp"
#include "hid/transport.hpp"
#include "log/log.hpp"
#include "platform/output_file.hpp"

namespace kiv::console {

namespace {
constexpr const char* kNoModuleForRecord = "Fail to get model config.\r\n";
}  // namespace

bool save_model_cfg_record_command(UiPort& ui, const std::filesystem::path& raw, std::uint16_t* version) {
    const kiv_handle handle = open_module_or_fail(ui, kNoModuleForRecord);
    if (handle == kInvalidHandle) return false;
    kiv_model_cfg rec;
    const bool read = read_model_cfg(handle, rec);
    kiv_close_dev(handle);
    if (!read) {
        log_printf("Fail to get the model configuration.\n");
        return false;
    }
    if (version) *version = rec.version();
    std::string error;
    if (platform::write_output_file(raw, rec.bytes, &error)) return true;
    log_printf("%s\r\n", error.c_str());
    return false;
}

bool restore_model_cfg_command(UiPort& ui, std::span<const std::uint8_t> saved,
                               const ModelCfgSetOptions& options, ModelCfgSetOutcome* outcome) {
    kiv_dev_id id;
    const kiv_handle handle = open_module_or_fail(ui, kNoModuleForRecord, &id);
    if (handle == kInvalidHandle) return false;
    ModelCfgSetOptions with_module = options;
    with_module.module = id;
    const bool ok = restore_model_cfg_record(handle, saved, with_module, outcome);
    write_outcome(ui, "%s", ok ? "Set model configuration File OK!\r\n" : "Data is error.");
    kiv_close_dev(handle);
    return ok;
}

bool diff_model_cfg_command(UiPort& ui, const std::filesystem::path& ini,
                            std::vector<ModelCfgChange>* changes, std::uint16_t* version) {
    const kiv_handle handle = open_module_or_fail(ui, kNoModuleForRecord);
    if (handle == kInvalidHandle) return false;
    const bool ok = diff_model_cfg_file(ini, handle, changes, version);
    kiv_close_dev(handle);
    return ok;
}

}  // namespace kiv::console
