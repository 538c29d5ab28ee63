#pragma once
// The model configuration Set and what goes with it: the checks that refuse a
// Set before anything reaches the module, the backup of the module's record
// before the first write, stop requests, the restore of a saved record and
// the comparison of what a Set would change.
//
// Every write here first saves the module's record exactly as read (4096
// bytes) with write_record_backup; a Set whose backup cannot be written does
// not start, so every Set can be undone with the restore.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "config/flow_failure.hpp"
#include "hid/transport.hpp"

namespace kiv {

struct ModelCfgSetOptions {
    kiv_dev_id module{};  // names the backup file
    // The backup file; empty: a new file in `backup_folder`.
    std::filesystem::path backup_file;
    // Empty: model_cfg_backup_folder of the operator's file (a restore: of
    // the current folder).
    std::filesystem::path backup_folder;
};

// The folder "backups" in the folder of `beside`, or that folder itself when
// it is a "backups" folder (a backup being restored).
std::filesystem::path model_cfg_backup_folder(const std::filesystem::path& beside);

struct ModelCfgSetOutcome {
    std::uint16_t version = 0;     // the module's record version, once read
    std::filesystem::path backup;  // the backup written, empty when none was
    bool stopped = false;          // a stop request ended the Set before its first write
    bool write_began = false;      // the writer was called: the module may hold part of it
    FlowFailure failure;           // why it failed
    // What the Set said of the file's values and went on (a text cut to its
    // field, a key it does not write), each naming the file, line and key.
    std::vector<std::string> warnings;
};

// Lays the file `path` over the module's record and writes the result. The
// file is refused, before the module is asked anything, when it is no INI
// file, and before anything is written when it has none of the sections the
// record's version is read from, a key is not accepted, or a value is one its
// field would hold as another (read_model_cfg_text). A key the Set does not
// write is warned of (outcome->warnings) and the Set goes on. A first stop
// request (platform/stop_request.hpp) before the first write ends the Set
// there; once the writer runs only a second one aborts it. Failures are
// logged; a failed write names the backup and the command that restores it.
bool set_model_cfg_with_backup(const std::filesystem::path& path, kiv_handle handle,
                               const ModelCfgSetOptions& options, ModelCfgSetOutcome* outcome);

// Writes back a record saved as read (4096 bytes, a backup or `model-config
// get --raw`), checked against the module's record for its version and
// length word before anything is sent, in the form that gives the module that
// record again (0x101: its 305 bytes, 0x102: the transmitted form, 0x103 not
// restamped). Backup and stop requests as for the Set.
bool restore_model_cfg_record(kiv_handle handle, std::span<const std::uint8_t> saved,
                              const ModelCfgSetOptions& options, ModelCfgSetOutcome* outcome);

// One field a Set would change: its name as in the file ("section/key"), and
// its text form in the module's record now and after the Set. Or a key of the
// file the Set would not write (`written` false): the module's value as Get
// writes it (empty for a key Get does not write), the file's, and why.
struct ModelCfgChange {
    std::string section;
    std::string key;
    std::string module;
    std::string file;
    bool written = true;
    std::string why{};
};

// What a Set of `path` would change in the module's record, field by field in
// the file's order, then the keys it would not write; nothing is written. The
// same refusals as the Set (false, logged, and noted in *failure when given).
// *version receives the module's record version when read; *warnings what
// the Set would say of values it writes other than given (a cut text).
bool diff_model_cfg_file(const std::filesystem::path& path, kiv_handle handle,
                         std::vector<ModelCfgChange>* changes, std::uint16_t* version = nullptr,
                         FlowFailure* failure = nullptr, std::vector<std::string>* warnings = nullptr);

}  // namespace kiv
