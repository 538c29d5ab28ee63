#include "ops/model_config.hpp"

#include <string>
#include <string_view>

#include "config/model_cfg.hpp"
#include "config/model_cfg_file.hpp"
#include "config/model_cfg_fit.hpp"
#include "config/model_cfg_module.hpp"
#include "log/log.hpp"
#include "ops/operation.hpp"
#include "platform/path_text.hpp"
#include "platform/profile_file.hpp"

namespace kiv::ops {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kModelCfgNoModule = "Fail to get model config.\r\n";
constexpr std::string_view kModelCfgGenerated = "Generate model configuration File OK!\r\n";
constexpr std::string_view kModelCfgNoFile = "Fail to get model configuration.\r\n";
constexpr std::string_view kModelCfgSetDone = "Set model configuration File OK!\r\n";
// The console has always written it without a line end.
constexpr std::string_view kModelCfgDataError = "Data is error.";

ModelCfgSetOptions model_cfg_set_options(Operation& op, const BackupChoice& backup) {
    ModelCfgSetOptions options;
    options.module = op.module().id();
    options.backup_file = backup.file;
    options.backup_folder = backup.folder;
    return options;
}

// The outcome of a write from what the flow did.
void finish_model_cfg_write(Operation& op, Result<RecordWrite>& r, const ModelCfgSetOutcome& set, bool ok) {
    r.value.version = set.version;
    r.value.backup = set.backup;
    r.value.write_began = set.write_began;
    r.value.warnings = set.warnings;
    if (!set.backup.empty()) r.outcome.files_written.push_back(set.backup);
    if (ok) {
        op.succeed(r.outcome, kModelCfgSetDone);
        r.outcome.message =
            "The module took the model configuration record; its record as it was is saved in " +
            platform::path_text(r.value.backup) + ".";
        return;
    }
    op.fail(r.outcome, error_of(set.failure, set.write_began), message_of(set.failure, set.write_began),
            kModelCfgDataError);
    if (set.write_began && !set.backup.empty())
        r.outcome.next = restore_next("restore_model_config", set.backup);
}

}  // namespace

Result<ModelConfigGet> get_model_config(Session& session, const fs::path& file, const fs::path& raw,
                                        const fs::path& bin) {
    Operation op(session);
    Result<ModelConfigGet> r;
    if (!op.open_first_known(r.outcome, kModelCfgNoModule)) return r;
    // A previous file is replaced only by a complete new one. When the Get
    // fails it stays, and is not reported as the module's.
    FlowFailure refused;
    ModelCfgGetOutcome got;
    bool ok = false;
    if (output_target_usable(file, refused) && (raw.empty() || output_target_usable(raw, refused)))
        ok = gen_model_cfg_file(file, op.module().handle(), ModelCfgGetOptions{raw, bin}, got);
    r.value = {got.version, got.text_written, got.raw_saved, got.bin};
    if (got.raw_saved) r.outcome.files_written.push_back(raw);
    if (got.text_written) r.outcome.files_written.push_back(file);
    if (got.bin == ModelCfgBinFile::saved)
        r.outcome.files_written.push_back(bin.empty() ? file.parent_path() / kModelCfgBinName : bin);
    if (ok) {
        op.succeed(r.outcome, kModelCfgGenerated);
        return r;
    }
    const FlowFailure& failure = refused.failed() ? refused : got.failure;
    // The raw record is tried only once the text file is in place: then there is a file to show.
    op.fail(r.outcome, error_of(failure, false), message_of(failure),
            got.text_written ? "" : kModelCfgNoFile);
    return r;
}

Result<RecordWrite> set_model_config(Session& session, const fs::path& file, const BackupChoice& backup) {
    Operation op(session);
    Result<RecordWrite> r;
    if (!op.open_first_known(r.outcome, kModelCfgNoModule)) return r;
    FlowFailure failure;
    // A file that cannot be a model configuration is refused before the module is asked anything.
    if (!check_model_cfg_file_form(file, &failure)) {
        r.value.file_refused = true;
        op.fail(r.outcome, error_of(failure, false), message_of(failure), kModelCfgDataError);
        return r;
    }
    kiv_model_cfg check;
    if (!read_model_cfg(op.module().handle(), check, &failure)) {
        // The console shows why the record could not be read: the log so far.
        r.outcome.lines.push_back(session.log().history());
        op.fail(r.outcome, error_of(failure, false), message_of(failure, false),
                "Fail to get the model configuration.\n");
        return r;
    }
    ModelCfgSetOutcome set;
    const bool ok = set_model_cfg_file(file, op.module().handle(), model_cfg_set_options(op, backup), &set);
    finish_model_cfg_write(op, r, set, ok);
    return r;
}

Result<RecordWrite> restore_model_config(Session& session, std::span<const std::uint8_t> saved,
                                         const BackupChoice& backup) {
    Operation op(session);
    Result<RecordWrite> r;
    if (!op.open_first_known(r.outcome, kModelCfgNoModule)) return r;
    ModelCfgSetOutcome set;
    const bool ok =
        restore_model_cfg_record(op.module().handle(), saved, model_cfg_set_options(op, backup), &set);
    finish_model_cfg_write(op, r, set, ok);
    return r;
}

Result<ModelConfigDiff> diff_model_config(Session& session, const fs::path& file) {
    Operation op(session);
    Result<ModelConfigDiff> r;
    if (!op.open_first_known(r.outcome, kModelCfgNoModule)) return r;
    FlowFailure failure;
    if (diff_model_cfg_file(file, op.module().handle(), &r.value.changes, &r.value.version, &failure,
                            &r.value.warnings))
        op.succeed(r.outcome, {});
    else
        op.fail(r.outcome, error_of(failure, false), message_of(failure), {});
    return r;
}

Bin2txtNames bin2txt_names(const fs::path& chosen) {
    std::string name = platform::path_text(chosen);
    if (name.ends_with(".bin")) {
        name.resize(name.size() - 4);
        return {chosen, platform::utf8_path(name + ".ini")};
    }
    return {platform::utf8_path(name + ".bin"), platform::utf8_path(name + ".ini")};
}

Outcome check_module_attached(Session& session) {
    Operation op(session);
    Outcome outcome;
    if (op.open_first_known(outcome, kModelCfgNoModule)) op.succeed(outcome, {});
    return outcome;
}

Result<Bin2txt> bin2txt(Session& session, const fs::path& chosen) {
    Operation op(session);
    Result<Bin2txt> r;
    r.value.names = bin2txt_names(chosen);
    // The record file is checked before the text file is touched: a file that
    // holds no record leaves a previous text file as it was.
    kiv_model_cfg rec;
    std::string why;
    FlowFault fault = FlowFault::none;
    if (!load_model_cfg_record_file(r.value.names.record, rec, why, &fault)) {
        log_printf("%s\r\n", why.c_str());
        r.value.record_refused = true;
        op.fail(
            r.outcome,
            fault == FlowFault::file_unreadable ? ErrorCode::file_unreadable : ErrorCode::file_does_not_fit,
            why + ".", {});
        return r;
    }
    r.value.version = rec.version();
    // The text form is Get's, which needs the parameter names for version 0x103.
    FlowFailure failure;
    bool ok = load_model_cfg_definitions(&failure);
    if (ok) {
        // Built whole and put in place of a previous text file in one step.
        platform::ProfileFile text(r.value.names.text, platform::ProfileMode::in_memory);
        ok = write_model_cfg_text(text, rec, &failure);
        if (ok && !text.commit()) {
            log_printf("%s\r\n", text.error().c_str());
            ok = failure.note(FlowFault::file_not_written, text.error() + ".");
        }
    }
    if (!ok) {
        op.fail(r.outcome, error_of(failure, false), message_of(failure), kModelCfgNoFile);
        return r;
    }
    r.outcome.files_written.push_back(r.value.names.text);
    op.succeed(r.outcome, kModelCfgGenerated);
    return r;
}

}  // namespace kiv::ops
