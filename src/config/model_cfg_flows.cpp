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

bool gen_model_cfg_file(const std::filesystem::path& path, kiv_handle handle, ModelCfgBinFile* bin) {
    if (bin) *bin = ModelCfgBinFile::not_written;
    if (!load_model_cfg_definitions()) return false;
    kiv_model_cfg rec;
    if (!read_module_model_cfg(handle, rec)) return false;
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

bool set_model_cfg_file(const std::filesystem::path& path, kiv_handle handle,
                        const ModelCfgSetOptions& options, ModelCfgSetOutcome* outcome) {
    return set_model_cfg_with_backup(path, handle, options, outcome);
}

}  // namespace kiv
