#include "console/cali_info_command.hpp"

#include <string>
#include <system_error>

#include "config/cali_file.hpp"
#include "console/form1.hpp"
#include "console/outcome.hpp"
#include "ops/calibration.hpp"
#include "platform/profile_file.hpp"

namespace kiv::console {

namespace {

// The file's lines into the message window's memo, in place of what it showed.
bool show_file(UiPort& ui, const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return false;  // a folder of that name is no file
    Memo& memo = ui.memo(Window::message);
    memo.clear();
    // The profile files' reader gives a file's lines in any character set the
    // program reads; the text form is plain 8-bit text.
    const platform::ProfileFile text(file);
    for (const std::string& line : text.lines()) memo.append_line(line);
    return true;
}

// What the set commands show and hand back: the "File Error" box for a file
// that cannot be used, the outcome line, the log emptied after a failure.
bool show_set(UiPort& ui, ops::Session& session, const ops::Result<ops::RecordWrite>& r,
              CaliSetOptions* options) {
    if (options) {
        options->backup_written = r.value.backup;
        options->writing_began = r.value.write_began;
        options->stopped = r.outcome.error == ops::ErrorCode::interrupted && !r.value.write_began;
        options->file_refused = r.value.file_refused;
    }
    if (r.value.file_refused) {
        // The box's own text first, then why, so that the operator knows what to mend.
        const std::string text = std::string(kCaliFileErrorText) + "\n" + r.outcome.message;
        ui.message_box({text, kCaliFileErrorCaption, MessageButtons::ok_cancel});
    }
    return show_outcome(ui, session, r.outcome, ClearLog::on_failure);
}

ops::BackupChoice backup_choice(const CaliSetOptions* options) {
    if (!options) return {};
    return {options->backup_file, options->backup_folder};
}

}  // namespace

std::filesystem::path cali_info_file() { return native_relative_path(".\\cali_info.txt"); }

bool get_cali_info_command(UiPort& ui, const std::filesystem::path& file,
                           std::optional<kiv_cali_info>* record, ops::Session& session) {
    const auto got = ops::get_calibration(session, file);
    if (record) *record = got.value.record;
    if (!got.outcome.module) return show_outcome(ui, session, got.outcome, ClearLog::always);
    show_outcome(ui, session, got.outcome, ClearLog::never);
    // After a failed Get a previous file stays as it was and is not shown as the module's.
    if (got.ok() && !show_file(ui, file)) write_outcome(ui, "Fail to get calibrated file.\r\n");
    ui.show_message_window();
    return got.ok();
}

bool set_cali_info_command(UiPort& ui, const std::filesystem::path& file, CaliSetOptions* options,
                           ops::Session& session) {
    return show_set(ui, session, ops::set_calibration(session, file, backup_choice(options)), options);
}

bool restore_cali_info_command(UiPort& ui, std::span<const std::uint8_t> saved, CaliSetOptions* options,
                               ops::Session& session) {
    return show_set(ui, session, ops::restore_calibration(session, saved, backup_choice(options)), options);
}

void Form1::btn_get_cali_infoClick() { get_cali_info_command(ui_, cali_info_file(), nullptr, session_); }

void Form1::btn_set_cali_infoClick() { set_cali_info_command(ui_, cali_info_file(), nullptr, session_); }

}  // namespace kiv::console
