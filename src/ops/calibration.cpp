#include "ops/calibration.hpp"

#include <string>
#include <string_view>

#include "config/cali_commands.hpp"
#include "log/log.hpp"
#include "ops/operation.hpp"
#include "platform/output_file.hpp"
#include "platform/path_text.hpp"

namespace kiv::ops {

namespace {

constexpr std::string_view kCaliNoModule = "Fail to get calibrated data.\r\n";
constexpr std::string_view kCaliSetDone = "Set Calibration Done.\r\n";
constexpr std::string_view kCaliSetFailed = "Fail to set calibrated data.\r\n";

// Holds only the inputs of a write. The flow puts its results (backup path, how far it came,
// failure) into the same object, so it must be kept until finish_cali_write has read it.
CaliSetOptions cali_set_options(Operation& op, const BackupChoice& backup) {
    CaliSetOptions options;
    options.backup_file = backup.file;
    options.backup_folder = backup.folder;
    options.module = op.module().id();
    return options;
}

// The outcome of a write from what the flow did.
void finish_cali_write(Operation& op, Result<RecordWrite>& r, const CaliSetOptions& options, bool ok) {
    r.value.backup = options.backup_written;
    r.value.write_began = options.writing_began;
    r.value.file_refused = options.file_refused;
    r.value.warnings = options.warnings;
    if (!r.value.backup.empty()) r.outcome.files_written.push_back(r.value.backup);
    if (ok) {
        op.succeed(r.outcome, kCaliSetDone);
        r.outcome.message = "The module verified the calibration record; its record as it was is saved in " +
                            platform::path_text(r.value.backup) + ".";
        return;
    }
    op.fail(r.outcome, error_of(options.failure, options.writing_began),
            message_of(options.failure, options.writing_began), kCaliSetFailed);
    if (options.writing_began && !r.value.backup.empty())
        r.outcome.next = restore_next("restore_calibration", r.value.backup);
}

}  // namespace

Result<CalibrationGet> get_calibration(Session& session, const std::filesystem::path& file,
                                       const std::filesystem::path& raw) {
    Operation op(session);
    Result<CalibrationGet> r;
    if (!op.open_first_known(r.outcome, kCaliNoModule)) return r;
    // Shared by the steps of the && chain below, which stops at the first that fails, so the
    // reason kept is that step's. Both targets are tested before save_cali_info reads the module;
    // an empty `raw` skips its test.
    FlowFailure failure;
    // A previous file is replaced only by a complete new one; after a failed
    // Get it stays as it was and is not reported as the module's.
    r.value.file_written = output_target_usable(file, failure) &&
                           (raw.empty() || output_target_usable(raw, failure)) &&
                           save_cali_info(file, op.module().handle(), &r.value.record, &failure);
    if (r.value.file_written) r.outcome.files_written.push_back(file);
    // The record as read is kept even when it has no file form.
    std::string raw_error;
    // Depends on the record and not on file_written: save_cali_info can hand over the record and
    // still fail to write the file. If a target was refused above, the record is empty and nothing
    // is saved here.
    if (!raw.empty() && r.value.record) {
        r.value.raw_saved =
            platform::write_output_file(raw, std::span<const std::uint8_t>(*r.value.record), &raw_error);
        if (r.value.raw_saved)
            r.outcome.files_written.push_back(raw);
        else
            log_printf("%s\r\n", raw_error.c_str());
    }
    // The failure of the main file takes precedence. If the raw file failed too, its error appears
    // in the log only, while the outcome carries the reason from `failure`.
    if (!r.value.file_written) {
        // The window has always said "version string" here, whatever failed.
        op.fail(r.outcome, error_of(failure, false), message_of(failure), "Fail to get version string.\r\n");
        r.outcome.lines.emplace_back("Fail to get calibrated file.\r\n");
    } else if (!raw.empty() && !r.value.raw_saved) {
        // The calibration file is already in place here, so the console text is that of a success
        // although the outcome is an io_error; callers must go by the outcome and not by the text.
        op.fail(r.outcome, ErrorCode::io_error, "The record as read was not saved: " + raw_error + ".",
                "Get calibrated data done.\r\n");
    } else {
        op.succeed(r.outcome, "Get calibrated data done.\r\n");
    }
    return r;
}

Result<RecordWrite> set_calibration(Session& session, const std::filesystem::path& file,
                                    const BackupChoice& backup) {
    Operation op(session);
    Result<RecordWrite> r;
    if (!op.open_first_known(r.outcome, kCaliSetFailed)) return r;
    CaliSetOptions options = cali_set_options(op, backup);
    // `options` goes in with the backup choice and comes back with the results, also when the call
    // returns false.
    const bool ok = load_cali_info(op.module().handle(), file, {}, &options);
    finish_cali_write(op, r, options, ok);
    return r;
}

Result<RecordWrite> restore_calibration(Session& session, std::span<const std::uint8_t> saved,
                                        const BackupChoice& backup) {
    Operation op(session);
    Result<RecordWrite> r;
    if (!op.open_first_known(r.outcome, kCaliSetFailed)) return r;
    CaliSetOptions options = cali_set_options(op, backup);
    const bool ok = restore_cali_record(op.module().handle(), saved, &options);
    finish_cali_write(op, r, options, ok);
    return r;
}

Result<CalibrationDiff> diff_calibration(Session& session, const std::filesystem::path& file) {
    Operation op(session);
    Result<CalibrationDiff> r;
    if (!op.open_first_known(r.outcome, kCaliNoModule)) return r;
    FlowFailure failure;
    const auto refused = [&r](std::string_view, std::string_view) { r.value.file_refused = true; };
    if (diff_cali_info(op.module().handle(), file, r.value.changes, refused, &failure, &r.value.warnings))
        op.succeed(r.outcome, {});
    else
        op.fail(r.outcome, error_of(failure, false), message_of(failure), {});
    return r;
}

}  // namespace kiv::ops
