#pragma once
// "Get Cali" and "Set Cali": the module's calibration to and from
// ".\\cali_info.txt" in the working directory (ops/calibration.hpp); Get shows
// the file in the message window.
#include <filesystem>
#include <optional>
#include <span>

#include "config/cali_commands.hpp"
#include "config/cali_info.hpp"
#include "console/ui_port.hpp"
#include "ops/session.hpp"

namespace kiv::console {

// ".\\cali_info.txt" as a path of this system.
std::filesystem::path cali_info_file();

// Runs get_calibration and shows its outcome lines; then shows the file in the
// message window without blocking ("Fail to get calibrated file." when there
// is none to show). No module: the outcome line and an emptied log, no window.
// `record`, when given, receives the record as read, if it was. True when the
// file was written.
bool get_cali_info_command(UiPort& ui, const std::filesystem::path& file,
                           std::optional<kiv_cali_info>* record = nullptr,
                           ops::Session& session = ops::Session::process_wide());

// Runs set_calibration: the "File Error" box for a file that cannot be used,
// the outcome line, and the log emptied after a failure. `options`, when
// given, chooses the backup (backup_file, backup_folder) and receives what
// happened (backup_written, writing_began, stopped). True when the module
// verified the record.
bool set_cali_info_command(UiPort& ui, const std::filesystem::path& file, CaliSetOptions* options = nullptr,
                           ops::Session& session = ops::Session::process_wide());

// As set_cali_info_command, with a record saved as read (restore_calibration).
bool restore_cali_info_command(UiPort& ui, std::span<const std::uint8_t> saved,
                               CaliSetOptions* options = nullptr,
                               ops::Session& session = ops::Session::process_wide());

}  // namespace kiv::console
