#pragma once
// The backup a Set takes before it writes over a module's record: the record
// exactly as the module gave it, in a file of its own, so that every Set can
// be undone with the raw restore (`cali set --raw`, `model-config set --raw`).
// A Set whose backup cannot be written does not start.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "hid/transport.hpp"

namespace kiv {

enum class RecordKind { calibration, model_config };

// The folder a Set's backups go into by default, beside the operator's files.
inline constexpr const char* kBackupFolderName = "backups";

// Where a Set puts its backup, and where it went.
struct RecordBackup {
    // The file to write. Empty: a new file in `folder`, named by
    // backup_file_name (with "-2", "-3", ... before the extension when that
    // name is taken), the folder created when missing. A new file never
    // replaces anything: its name is taken only if nothing holds it, so
    // Sets at the same time each get their own.
    std::filesystem::path file;
    std::filesystem::path folder = kBackupFolderName;
    kiv_dev_id module;  // names the file
    // Set once the backup is on the disk.
    std::filesystem::path written;
};

// "1209-3008_cali_v10_20261215-224614.bin",
// "1209-3008_model_config_v0x113_20261215-224614.bin": the module's
// identifier, the record's kind and version, and `timestamp`.
std::string backup_file_name(kiv_dev_id module, RecordKind kind, unsigned version,
                             const std::string& timestamp);

// Writes `record` as the whole backup file, flushed to the disk, through the
// output writer. True with backup.written set; false with *error saying why
// (naming the file).
bool write_record_backup(RecordBackup& backup, RecordKind kind, unsigned version,
                         std::span<const std::uint8_t> record, std::string* error);

}  // namespace kiv
