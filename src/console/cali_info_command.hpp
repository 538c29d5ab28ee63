#pragma once
// "Get Cali" and "Set Cali": the module's calibration to and from
// ".\\cali_info.txt" in the working directory (text form for record versions
// 5 and 6, INI form for 9 and 10); Get shows the file in the message window.
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "config/cali_commands.hpp"
#include "config/cali_info.hpp"
#include "console/ui_port.hpp"

namespace kiv::console {

// ".\\cali_info.txt" as a path of this system.
std::filesystem::path cali_info_file();

// Finds the first known module, reads the module's record into `file` and
// writes the outcome line; then shows the file in the message window without
// blocking. A target that is no regular file (a folder, a device, a FIFO) is
// refused before the module is read. A previous file is replaced only by a
// complete new one: after a failure it stays as it was, is not shown, and the
// command says there is no file. `record`, when given, receives the record as
// read, if it was. True when the file was written.
bool get_cali_info_command(UiPort& ui, const std::filesystem::path& file,
                           std::optional<kiv_cali_info>* record = nullptr);

// Finds the first known module, lays `file` over its record and writes it back
// after saving the record as read in a backup file (load_cali_info; by default
// in "backups" beside `file`); one outcome line. True when the module verified
// the record. `options`, when given, chooses the backup and says what happened.
bool set_cali_info_command(UiPort& ui, const std::filesystem::path& file, CaliSetOptions* options = nullptr);

// As set_cali_info_command, with a record saved as read instead of a file (by
// default the backup goes into "backups" in the current folder).
bool restore_cali_info_command(UiPort& ui, std::span<const std::uint8_t> saved,
                               CaliSetOptions* options = nullptr);

// Finds the first known module and compares `file` laid over its record with
// the record (diff_cali_info); nothing is written. No module: the outcome line
// "Fail to get calibrated data."; a file that cannot be used: the "File
// Error" box. True when the comparison was made.
bool diff_cali_info_command(UiPort& ui, const std::filesystem::path& file, std::vector<cali_change>& changes);

}  // namespace kiv::console
