#pragma once
// The module's calibration record: read into the operator's file (the text
// form for record versions 5 and 6, the INI form for 9 and 10), written back
// from one after a backup of the record, compared with one, and a record saved
// as read written back as it is.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "config/cali_diff.hpp"
#include "config/cali_info.hpp"
#include "ops/outcome.hpp"
#include "ops/record_flow.hpp"
#include "ops/session.hpp"

namespace kiv::ops {

struct CalibrationGet {
    std::optional<kiv_cali_info> record;  // the record exactly as read, once it was read
    bool file_written = false;
    bool raw_saved = false;
};

// Finds the first known module and writes its calibration into `file`; with
// `raw`, the record exactly as read (all 8192 bytes) into that file as well,
// also when the record has no file form. A target that is no regular file (a
// folder, a device, a FIFO) is refused before the module is read; each file
// is replaced in one step, only by a complete new one. Console lines: "Get
// calibrated data done.\r\n"; "Fail to get version string.\r\n" and "Fail to
// get calibrated file.\r\n" (the console's words for any failure of the read
// or the file); "Fail to get calibrated data.\r\n" when no module is found.
// A raw record that could not be saved fails the operation (io_error) after
// the first line.
Result<CalibrationGet> get_calibration(Session& session, const std::filesystem::path& file,
                                       const std::filesystem::path& raw = {});

// Finds the first known module, lays `file` over its record and writes it back
// once the record as read is saved (`backup`; by default in "backups" beside
// `file`). The value says where the backup went and how far the write came;
// after a write that began and failed, `next` is the restore of the backup
// ("restore_calibration PATH"). The message of a success names the backup.
// Console lines: "Set Calibration Done.\r\n" once
// the module has verified the record, else "Fail to set calibrated data.\r\n"
// (also when no module is found). A file the module's record cannot take is
// refused before anything is written (file_unreadable or file_does_not_fit;
// `file_refused` when it could not be used at all).
Result<RecordWrite> set_calibration(Session& session, const std::filesystem::path& file,
                                    const BackupChoice& backup = {});

// As set_calibration, with a record saved as read (get_calibration's `raw`,
// or a backup) written back as it is; its length word and version must be
// those of the module's record. By default the backup goes into "backups" in
// the current folder.
Result<RecordWrite> restore_calibration(Session& session, std::span<const std::uint8_t> saved,
                                        const BackupChoice& backup = {});

struct CalibrationDiff {
    // Every field a Set of the file would change, in the file's order, then
    // every key of the file it would not write (`written` false).
    std::vector<cali_change> changes;
    bool file_refused = false;          // the file could not be used at all (the console's "File Error")
    std::vector<std::string> warnings;  // what the Set would say of values it writes other than given
};

// Finds the first known module and compares `file` laid over its record with
// the record; nothing is written. The same refusals as set_calibration. No
// console line but "Fail to get calibrated data.\r\n" when no module is found.
Result<CalibrationDiff> diff_calibration(Session& session, const std::filesystem::path& file);

}  // namespace kiv::ops
