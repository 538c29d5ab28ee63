#include "config/model_cfg_flows.hpp"

#include <system_error>

#include "config/algo_param.hpp"
#include "config/model_cfg.hpp"
#include "config/model_cfg_file.hpp"
#include "config/model_cfg_module.hpp"
#include "log/log.hpp"
#include "platform/path_text.hpp"
#include "platform/profile_file.hpp"

namespace kiv {

namespace {

bool load_definitions() {
    if (load_algo_param_def()) return true;
    log_printf("Fail to load the model configuration definition.\n");
    return false;
}

bool read_module_record(kiv_handle handle, kiv_model_cfg& rec) {
    rec = kiv_model_cfg{};
    if (read_model_cfg(handle, rec)) return true;
    log_printf("Fail to get the model configuration.\n");
    return false;
}

}  // namespace

bool gen_model_cfg_file(const std::filesystem::path& path, kiv_handle handle, ModelCfgBinFile* bin) {
    if (bin) *bin = ModelCfgBinFile::not_written;
    if (!load_definitions()) return false;
    kiv_model_cfg rec;
    if (!read_module_record(handle, rec)) return false;
    {
        // Built whole, then put in place of the previous file in one step:
        // a failure before the end leaves that file as it was.
        platform::ProfileFile ini(path, platform::ProfileMode::in_memory);
        if (!write_model_cfg_text(ini, rec)) return false;
        if (!ini.commit()) {
            log_printf("%s\r\n", ini.error().c_str());
            return false;
        }
    }
    if (rec.version() != model_cfg_version::v113) return true;
    const bool saved = save_bin_file(rec.bytes, path.parent_path() / kModelCfgBinName);
    if (bin) *bin = saved ? ModelCfgBinFile::saved : ModelCfgBinFile::failed;
    return saved;
}

bool set_model_cfg_file(const std::filesystem::path& path, kiv_handle handle) {
    if (!load_definitions()) return false;
    kiv_model_cfg rec;
    if (!read_module_record(handle, rec)) return false;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        // Laid over the record, a missing file would read as all its defaults.
        log_printf("\r\nFail to open the file [%s]\r\n", platform::path_text(path).c_str());
        return false;
    }
    {
        platform::ProfileFile ini(path);
        if (!read_model_cfg_text(ini, rec)) return false;
    }
    if (!write_model_cfg(handle, rec)) {
        log_printf("Fail to set the model configuration.\n");
        return false;
    }
    return true;
}

}  // namespace kiv
