/*
 * Connects three main window buttons to the model configuration operations and turns each result
 * into message boxes, memo lines and a return value. The Form1 handlers at the end call the
 * command functions with the window's UI port and session and ignore what they return. Get and Set
 * work on the ini path they are given, while bin2txt first asks for a file. Each command shows its
 * boxes and lines only after the operation has returned.
 */
#include "console/model_cfg_commands.hpp"

#include <string>

#include "config/model_cfg_file.hpp"
#include "console/form1.hpp"
#include "console/model_cfg_record_commands.hpp"
#include "console/outcome.hpp"
#include "platform/profile_file.hpp"

namespace kiv::console {

namespace {

// The file's lines into the "Model config" window, which keeps what it had when there is no file.
void fill_model_config_window(UiPort& ui, const std::filesystem::path& ini) {
    Memo& memo = ui.memo(Window::model_config);
    // Clears unconditionally; the old text survives only because the caller skips this function
    // when no text was written.
    memo.clear();
    for (const std::string& line : platform::ProfileFile(ini).lines()) memo.append_line(line);
}

}  // namespace

bool get_model_cfg_command(UiPort& ui, const std::filesystem::path& ini, ops::Session& session) {
    const auto got = ops::get_model_config(session, ini);
    // Tests for a module, not for success: a failure with a module present still goes on to the
    // boxes, the outcome line and the window.
    if (!got.outcome.module) return show_outcome(ui, session, got.outcome, ClearLog::always);
    // A bin state that is neither saved nor failed shows no box.
    if (got.value.bin == ModelCfgBinFile::saved) ui.message_box({"Txt2Bin success.", ""});
    if (got.value.bin == ModelCfgBinFile::failed) ui.message_box({"Can't write calib data!", ""});
    // The result is ignored here because the window opens after a failure too; got.ok() reports it
    // at the end.
    show_outcome(ui, session, got.outcome, ClearLog::never);
    if (got.value.text_written) fill_model_config_window(ui, ini);
    ui.show_model_config_window();
    return got.ok();
}

bool set_model_cfg_command(UiPort& ui, const std::filesystem::path& ini, const ModelCfgSetOptions& options,
                           ModelCfgSetOutcome* outcome, ops::Session& session) {
    // With default options both backup fields are passed on as they are, and the operation picks
    // the place.
    const auto set = ops::set_model_config(session, ini, {options.backup_file, options.backup_folder});
    return show_model_cfg_write(ui, session, set, outcome);
}

bool bin2txt_command(UiPort& ui, bool need_module, std::filesystem::path* text_file, ops::Session& session) {
    if (need_module) {
        // Only while a module is attached, as the button has always run.
        const ops::Outcome check = ops::check_module_attached(session);
        // Checked before the file dialog, so without a module the user is not asked for a file.
        if (!check.ok()) return show_outcome(ui, session, check, ClearLog::always);
    }
    const auto chosen = ui.pick_file(open_bin_file);
    if (!chosen) {
        ui.message_box({"choose a file again!", ""});
        return false;
    }
    const auto made = ops::bin2txt(session, *chosen);
    // A refused record returns before show_outcome, so the box is its only message and the
    // outcome's lines are not shown.
    if (made.value.record_refused) {
        ui.message_box({"Can't get model config data!", ""});
        return false;
    }
    const bool ok = show_outcome(ui, session, made.outcome, ClearLog::never);
    // The caller's path is left untouched on every failure.
    if (ok && text_file) *text_file = made.value.names.text;
    return ok;
}

void Form1::btn_get_model_cfgClick() { get_model_cfg_command(ui_, kModelCfgIniName, session_); }

void Form1::btn_set_model_cfgClick() { set_model_cfg_command(ui_, kModelCfgIniName, {}, nullptr, session_); }

void Form1::bin2txtClick() { bin2txt_command(ui_, true, nullptr, session_); }

}  // namespace kiv::console
