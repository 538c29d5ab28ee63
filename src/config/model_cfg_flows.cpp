#include "config/model_cfg_flows.hpp"

#include <string>

#include "config/model_cfg.hpp"
#include "config/model_cfg_file.hpp"
#include "config/model_cfg_module.hpp"
#include "log/log.hpp"
#include "platform/output_file.hpp"
#include "platform/profile_file.hpp"

namespace kiv {

namespace {

// The record as read, saved whole before anything else is written.
bool save_raw_record(const kiv_model_cfg& rec, const std::filesystem::path& raw, FlowFailure& failure) {
    std::string error;
    if (platform::write_output_file(raw, rec.bytes, &error)) return true;
    log_printf("%s\r\n", error.c_str());
    return failure.note(FlowFault::file_not_written, error + ".");
}

}  // namespace

bool gen_model_cfg_file(const std::filesystem::path& path, kiv_handle handle,
                        const ModelCfgGetOptions& options, ModelCfgGetOutcome& outcome) {
    outcome = {};
    FlowFailure& failure = outcome.failure;
    kiv_model_cfg rec;
    if (!options.raw.empty()) {
        // The record as read is kept even when no text form can be written of it.
        if (!read_module_model_cfg(handle, rec, &failure)) return false;
        outcome.version = rec.version();
        if (!save_raw_record(rec, options.raw, failure)) return false;
        outcome.raw_saved = true;
        if (!load_model_cfg_definitions(&failure)) return false;
    } else {
        if (!load_model_cfg_definitions(&failure)) return false;
        if (!read_module_model_cfg(handle, rec, &failure)) return false;
        outcome.version = rec.version();
    }
    {
        // Built whole, then put in place of the previous file in one step:
        // a failure before the end leaves that file as it was.
        platform::ProfileFile ini(path, platform::ProfileMode::in_memory);
        if (!write_model_cfg_text(ini, rec, &failure)) return false;
        if (!ini.commit()) {
            log_printf("%s\r\n", ini.error().c_str());
            return failure.note(FlowFault::file_not_written, ini.error() + ".");
        }
    }
    outcome.text_written = true;
    if (rec.version() != model_cfg_version::v113) return true;
    std::string why;
    const bool saved = save_bin_file(
        rec.bytes, options.bin.empty() ? path.parent_path() / kModelCfgBinName : options.bin, &why);
    outcome.bin = saved ? ModelCfgBinFile::saved : ModelCfgBinFile::failed;
    return saved || failure.note(FlowFault::file_not_written, why + ".");
}

bool set_model_cfg_file(const std::filesystem::path& path, kiv_handle handle,
                        const ModelCfgSetOptions& options, ModelCfgSetOutcome* outcome) {
    return set_model_cfg_with_backup(path, handle, options, outcome);
}

}  // namespace kiv
