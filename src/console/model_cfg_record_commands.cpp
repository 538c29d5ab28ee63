/*
 * Runs the restore and the comparison, and holds the shared reporting step for record writes.
 * show_model_cfg_write takes a finished RecordWrite result, copies it into the caller's
 * ModelCfgSetOutcome and then prints the outcome lines; the restore here and the Set command both
 * end in it. The log is emptied only when the outcome names no module, so other failures keep
 * their history.
 */
#include "console/model_cfg_record_commands.hpp"

#include <utility>

#include "console/outcome.hpp"

namespace kiv::console {

bool show_model_cfg_write(UiPort& ui, ops::Session& session, const ops::Result<ops::RecordWrite>& write,
                          ModelCfgSetOutcome* outcome) {
    // Filled before the lines are shown and on failure as well, starting from a default value so
    // that nothing from an earlier call remains.
    if (outcome) {
        *outcome = {};
        outcome->version = write.value.version;
        outcome->backup = write.value.backup;
        outcome->write_began = write.value.write_began;
        // True only for an interruption before the first write. An interruption with write_began
        // true gives stopped false, which tells the caller that the module may have been partly
        // written.
        outcome->stopped = write.outcome.error == ops::ErrorCode::interrupted && !write.value.write_began;
    }
    return show_outcome(ui, session, write.outcome,
                        write.outcome.module ? ClearLog::never : ClearLog::always);
}

bool restore_model_cfg_command(UiPort& ui, std::span<const std::uint8_t> saved,
                               const ModelCfgSetOptions& options, ModelCfgSetOutcome* outcome,
                               ops::Session& session) {
    const auto restored =
        ops::restore_model_config(session, saved, {options.backup_file, options.backup_folder});
    return show_model_cfg_write(ui, session, restored, outcome);
}

bool diff_model_cfg_command(UiPort& ui, const std::filesystem::path& ini,
                            std::vector<ModelCfgChange>* changes, std::uint16_t* version,
                            ops::Session& session) {
    auto diff = ops::diff_model_config(session, ini);
    show_outcome(ui, session, diff.outcome, diff.outcome.module ? ClearLog::never : ClearLog::always);
    // Both outputs are assigned even when the comparison failed. Moving the changes out does not
    // disturb the outcome that diff.ok() reads below.
    if (changes) *changes = std::move(diff.value.changes);
    if (version) *version = diff.value.version;
    return diff.ok();
}

}  // namespace kiv::console
