#include "console/cali_info_command.hpp"

#include <string>
#include <system_error>

#include "console/form1.hpp"
#include "console/module_open.hpp"
#include "console/outcome.hpp"
#include "console/output_target.hpp"
#include "hid/transport.hpp"
#include "log/log.hpp"
#include "platform/profile_file.hpp"

namespace kiv::console {

namespace {

constexpr const char* kSetDone = "Set Calibration Done.\r\n";
constexpr const char* kSetFailed = "Fail to set calibrated data.\r\n";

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

// The "File Error" box of a calibration file that cannot be used.
cali_file_error_handler file_error_box(UiPort& ui) {
    return [&ui](std::string_view text, std::string_view caption) {
        ui.message_box({text, caption, MessageButtons::ok_cancel});
    };
}

// The set commands' frame: the module found, `load` run on it, one outcome line.
template <typename Load>
bool run_set(UiPort& ui, CaliSetOptions& options, Load load) {
    const kiv_handle handle = open_module_or_fail(ui, kSetFailed, &options.module);
    if (handle == kInvalidHandle) return false;
    const bool ok = load(handle);
    if (ok) {
        write_outcome(ui, "%s", kSetDone);
    } else {
        write_outcome(ui, "%s", kSetFailed);
        log_clear();
    }
    kiv_close_dev(handle);
    return ok;
}

}  // namespace

std::filesystem::path cali_info_file() { return native_relative_path(".\\cali_info.txt"); }

bool get_cali_info_command(UiPort& ui, const std::filesystem::path& file,
                           std::optional<kiv_cali_info>* record) {
    const kiv_handle handle = open_module_or_fail(ui, "Fail to get calibrated data.\r\n");
    if (handle == kInvalidHandle) return false;
    // A previous file is replaced only by a complete new one; after a failed
    // Get it stays as it was and is neither shown nor reported as the module's.
    const bool ok = output_target_usable(file) && save_cali_info(file, handle, record);
    // The window has always said "version string" here, whatever failed.
    write_outcome(ui, ok ? "Get calibrated data done.\r\n" : "Fail to get version string.\r\n");
    if (!ok || !show_file(ui, file)) write_outcome(ui, "Fail to get calibrated file.\r\n");
    ui.show_message_window();
    kiv_close_dev(handle);
    return ok;
}

bool set_cali_info_command(UiPort& ui, const std::filesystem::path& file, CaliSetOptions* options) {
    CaliSetOptions defaults;
    CaliSetOptions& opt = options ? *options : defaults;
    return run_set(ui, opt,
                   [&](kiv_handle handle) { return load_cali_info(handle, file, file_error_box(ui), &opt); });
}

bool restore_cali_info_command(UiPort& ui, std::span<const std::uint8_t> saved, CaliSetOptions* options) {
    CaliSetOptions defaults;
    CaliSetOptions& opt = options ? *options : defaults;
    return run_set(ui, opt, [&](kiv_handle handle) { return restore_cali_record(handle, saved, &opt); });
}

bool diff_cali_info_command(UiPort& ui, const std::filesystem::path& file,
                            std::vector<cali_change>& changes) {
    const kiv_handle handle = open_module_or_fail(ui, "Fail to get calibrated data.\r\n");
    if (handle == kInvalidHandle) return false;
    const bool ok = diff_cali_info(handle, file, changes, file_error_box(ui));
    kiv_close_dev(handle);
    return ok;
}

void Form1::btn_get_cali_infoClick() { get_cali_info_command(ui(), cali_info_file()); }

void Form1::btn_set_cali_infoClick() { set_cali_info_command(ui(), cali_info_file()); }

}  // namespace kiv::console
