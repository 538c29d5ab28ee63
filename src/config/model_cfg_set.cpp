#include "config/model_cfg_set.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "codec/bytes.hpp"
#include "config/algo_param.hpp"
#include "config/model_cfg.hpp"
#include "config/model_cfg_file.hpp"
#include "config/model_cfg_fit.hpp"
#include "config/model_cfg_layout2.hpp"
#include "config/model_cfg_module.hpp"
#include "config/record_backup.hpp"
#include "log/log.hpp"
#include "platform/path_text.hpp"
#include "platform/profile_file.hpp"
#include "platform/stop_request.hpp"

namespace kiv {

namespace {

namespace fs = std::filesystem;

// Serves both a write that could not be planned and a writer that failed, so both end with the
// same log line.
bool set_failed(FlowFailure& failure) {
    log_printf("Fail to set the model configuration.\n");
    return failure.note(FlowFault::module, "The module did not take the model configuration record.");
}

// Everything a Set decides before it writes.
struct SetPlan {
    kiv_model_cfg module;  // the module's record as read
    ModelCfgWritePlan write;
    FileValueReport values;               // what the file's values gave besides the record
    std::vector<UnwrittenKey> unwritten;  // the file's keys the Set does not write
};

// The file laid over the module's record and the write prepared; false (logged) when refused.
bool plan_file_set(const fs::path& path, kiv_handle handle, SetPlan& plan, std::uint16_t* version,
                   FlowFailure& failure) {
    if (!check_model_cfg_file_form(path, &failure) || !load_model_cfg_definitions(&failure)) return false;
    if (!read_module_model_cfg(handle, plan.module, &failure)) return false;
    if (version) *version = plan.module.version();
    kiv_model_cfg edited = plan.module;
    {
        platform::ProfileFile ini(path);
        if (!check_model_cfg_file_fits(ini, plan.module.version(), &failure) ||
            !read_model_cfg_text(ini, edited, &failure, &plan.values))
            return false;
        plan.unwritten = model_cfg_unwritten_keys(ini, plan.module);
    }
    return plan_model_cfg_write(handle, edited, plan.write, ModelCfgWriteFor::set, &failure) ||
           set_failed(failure);
}

bool stopped_before_writing(ModelCfgSetOutcome& outcome) {
    // Any level other than none counts as a request here, since nothing has been sent yet.
    if (platform::stop_level() == platform::StopLevel::none) return false;
    const char* why =
        "Stopped on request before the first write: nothing was written, the module's record is as it was.";
    log_printf("%s\r\n", why);
    outcome.stopped = true;
    outcome.failure.note(FlowFault::stopped, why);
    return true;
}

// The backup, a last look for a stop request, the write.
bool write_planned(kiv_handle handle, const SetPlan& plan, const ModelCfgSetOptions& options,
                   const fs::path& beside, ModelCfgSetOutcome& outcome) {
    // Asked before the backup, so a stop at this point leaves no backup file behind; it is asked
    // again after the backup to catch a request made while that was being saved.
    if (stopped_before_writing(outcome)) return false;
    RecordBackup backup;
    backup.module = options.module;
    backup.file = options.backup_file;
    backup.folder = options.backup_folder.empty() ? model_cfg_backup_folder(beside) : options.backup_folder;
    std::string error;
    if (!write_record_backup(backup, RecordKind::model_config, plan.module.version(), plan.module.bytes,
                             &error)) {
        const std::string why =
            "The module's record could not be saved before the Set, so nothing was written: " + error;
        log_printf("[Error] %s\r\n", why.c_str());
        return outcome.failure.note(FlowFault::file_not_written, why + ".");
    }
    // Recorded before the second stop check, so a Set stopped there still reports the backup it
    // made.
    outcome.backup = backup.written;
    const std::string saved = platform::path_text(backup.written);
    log_printf("The module's record before this Set is saved in %s.\r\n", saved.c_str());
    if (stopped_before_writing(outcome)) return false;

    // Set before the call, because a writer that fails midway may already have changed the module.
    outcome.write_began = true;
    if (plan.write.writer(handle, plan.write.tx.bytes)) return true;
    set_failed(outcome.failure);
    log_printf(
        "The module's record may be incomplete. Its record before this Set is in %s; "
        "`kivtool model-config set --raw %s` writes it back.\r\n",
        saved.c_str(), saved.c_str());
    return false;
}

}  // namespace

// For "cfg/model_config.ini" this gives "cfg/backups", and for "cfg/backups/old.bin" the same
// folder, not one nested in it. An empty path has an empty parent, which gives "backups" relative
// to the current folder.
fs::path model_cfg_backup_folder(const fs::path& beside) {
    const fs::path folder = beside.parent_path();
    if (folder.filename() == kBackupFolderName) return folder;
    return folder / kBackupFolderName;
}

bool set_model_cfg_with_backup(const fs::path& path, kiv_handle handle, const ModelCfgSetOptions& options,
                               ModelCfgSetOutcome* outcome) {
    ModelCfgSetOutcome local;
    ModelCfgSetOutcome& out = outcome ? *outcome : local;
    out = {};
    SetPlan plan;
    const bool planned = plan_file_set(path, handle, plan, &out.version, out.failure);
    out.warnings = plan.values.warnings();
    if (!planned) return false;
    return write_planned(handle, plan, options, path, out);
}

bool restore_model_cfg_record(kiv_handle handle, std::span<const std::uint8_t> saved,
                              const ModelCfgSetOptions& options, ModelCfgSetOutcome* outcome) {
    ModelCfgSetOutcome local;
    ModelCfgSetOutcome& out = outcome ? *outcome : local;
    out = {};
    // The size has to be exact, since the bytes are copied below into a record buffer of that
    // fixed size.
    if (saved.size() != kModelCfgSize) {
        const std::string why = "The saved record is " + std::to_string(saved.size()) +
                                " bytes; a model configuration record saved as read has " +
                                std::to_string(kModelCfgSize) + ". Nothing was written.";
        log_printf("[Error] %s\r\n", why.c_str());
        return out.failure.note(FlowFault::file_does_not_fit, why);
    }
    kiv_model_cfg rec;
    std::copy(saved.begin(), saved.end(), rec.bytes.begin());
    SetPlan plan;
    if (!read_module_model_cfg(handle, plan.module, &out.failure)) return false;
    out.version = plan.module.version();
    // A version 0x102 Set that was cut short leaves the transmitted form's head behind.
    const bool module_cut_short =
        plan.module.version() == model_cfg_version::v102 && plan.module.length() == kV102TxLength;
    // The version must match in every case. Only the length may differ, and only when the module's
    // 0x102 record shows length 3582, so that a restore can still repair a Set that was cut short.
    if (rec.version() != plan.module.version() ||
        (rec.length() != plan.module.length() && !module_cut_short)) {
        char why[160];
        std::snprintf(why, sizeof why,
                      "The saved record (version 0x%03x, length %u) does not fit the module's record "
                      "(version 0x%03x, length %u). Nothing was written.",
                      static_cast<unsigned>(rec.version()), static_cast<unsigned>(rec.length()),
                      static_cast<unsigned>(plan.module.version()),
                      static_cast<unsigned>(plan.module.length()));
        log_printf("[Error] %s\r\n", why);
        return out.failure.note(FlowFault::file_does_not_fit, why);
    }
    // Only the transmitted form of version 0x102 is built by parameter name.
    if (rec.version() == model_cfg_version::v102 && !load_model_cfg_definitions(&out.failure)) return false;
    if (!plan_model_cfg_write(handle, rec, plan.write, ModelCfgWriteFor::restore, &out.failure))
        return set_failed(out.failure);
    // The empty path makes the default backup folder the one in the current folder;
    // options.backup_folder takes precedence when set.
    return write_planned(handle, plan, options, fs::path{}, out);
}

bool diff_model_cfg_file(const fs::path& path, kiv_handle handle, std::vector<ModelCfgChange>* changes,
                         std::uint16_t* version, FlowFailure* failure, std::vector<std::string>* warnings) {
    SetPlan plan;
    FlowFailure local;
    if (!plan_file_set(path, handle, plan, version, failure ? *failure : local)) return false;
    const kiv_model_cfg after = model_cfg_after_write(plan.module, plan.write);
    ProfileEntries now;
    ProfileEntries then;
    model_cfg_text_entries(plan.module, now);
    model_cfg_text_entries(after, then);
    std::map<std::pair<std::string, std::string>, std::string> module_values;
    for (const ProfileEntry& e : now) module_values.emplace(std::pair{e.section, e.key}, e.value);
    if (changes) changes->clear();
    for (const ProfileEntry& e : then) {
        const auto at = module_values.find({e.section, e.key});
        const std::string& was = at == module_values.end() ? std::string() : at->second;
        if (at != module_values.end() && was == e.value) continue;
        if (changes) changes->push_back({e.section, e.key, was, e.value});
    }
    // Then the keys whose edits a Set would pass over.
    if (changes)
        for (const UnwrittenKey& k : plan.unwritten)
            changes->push_back({k.section, k.key, k.module, k.value, false, k.why});
    if (warnings) *warnings = plan.values.value_warnings();
    return true;
}

}  // namespace kiv
