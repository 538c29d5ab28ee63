#pragma once
// The calibration data commands: the module's record to the operator's file
// and back, in the form the record version calls for (text for versions 5 and
// 6, INI for 9 and 10), through the reader and writer that suit the module's
// firmware. Failures are logged; the console turns the result into its
// outcome line.
//
// Every write (a Set of a file, a restore of a saved record) first checks what
// it is given, then saves the module's record as read in a backup file, and
// only then writes; a stop request (platform/stop_request.hpp) before the
// first write ends it there, one after that lets the write and the module's
// check finish, and only an abort cuts them.
//
// Each flow says why it failed in a FlowFailure as well as in the log.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/cali_diff.hpp"
#include "config/cali_file.hpp"
#include "config/cali_info.hpp"
#include "config/flow_failure.hpp"
#include "hid/transport.hpp"

namespace kiv {

// Reads the module's record and writes the file at `path`; true on success.
// `record`, when given, receives the record exactly as read (all 8192 bytes)
// once the read succeeded, whatever follows (a version without a file form too).
// `failure`, when given, says why it failed.
bool save_cali_info(const std::filesystem::path& path, kiv_handle handle,
                    std::optional<kiv_cali_info>* record = nullptr, FlowFailure* failure = nullptr);

// How a write keeps the module's record before it writes, and what happened.
struct CaliSetOptions {
    // The backup: this file, or when empty a new file (named by the module,
    // the record version and the time) in `backup_folder`; that folder, when
    // empty, is "backups" beside the operator's file (for a restore, in the
    // current folder). It is created when missing.
    std::filesystem::path backup_file;
    std::filesystem::path backup_folder;
    kiv_dev_id module{};  // names the backup file

    // Set by the write.
    std::filesystem::path backup_written;  // the backup on the disk; empty when none was written
    bool writing_began = false;            // the module may hold part of the new record if it failed
    bool stopped = false;                  // a stop request ended it before anything was written
    bool file_refused =
        false;            // the file could not be opened, has no form the record takes, or a value is refused
    FlowFailure failure;  // why it failed
    // What the Set said of the file's values and went on (a key it does not
    // write), each naming the file, line and key.
    std::vector<std::string> warnings;
};

// Reads the module's record, lays the file at `path` over it and writes it
// back; true when the module verified what was written. Before anything is
// asked of the module the file is read and must have a form (else it is
// refused: the reason logged and `on_file_error`, the console's "File Error"
// box, called); after the read it must have the form of the module's record
// version (same refusal). A version 5 record is refused with a line saying it
// is read only; one without a form gives false. A value the record cannot
// hold as written (cali_txt_read_text, cali_ini_read_v10) is refused the same
// way, with the box; a key the Set does not write (the record's length and
// version, the version 9 keys, a key no record has) is warned of. Then the
// backup is written (the write does not start without it) and the record written.
bool load_cali_info(kiv_handle handle, const std::filesystem::path& path,
                    const cali_file_error_handler& on_file_error = {}, CaliSetOptions* options = nullptr);

// What load_cali_info would write, without writing anything: `changes`
// receives every difference from the module's record (cali_diff), then every
// key the Set would not write (`written` false). The same refusals; true when
// the comparison was made. `failure`, when given, says why not; `warnings`
// what the Set would say of values it writes other than given.
bool diff_cali_info(kiv_handle handle, const std::filesystem::path& path, std::vector<cali_change>& changes,
                    const cali_file_error_handler& on_file_error = {}, FlowFailure* failure = nullptr,
                    std::vector<std::string>* warnings = nullptr);

// Writes back a record saved as read (save_cali_info's `record`, or a backup),
// with no file form in between: the module's record is read first and the
// saved one must have its length word and version; its first `length` bytes
// are then written as they are, after the backup of the module's record.
// `saved` holds at least the record's length in bytes and at most 8192.
bool restore_cali_record(kiv_handle handle, std::span<const std::uint8_t> saved,
                         CaliSetOptions* options = nullptr);

}  // namespace kiv
