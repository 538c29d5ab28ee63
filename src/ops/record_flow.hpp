#pragma once
// What the calibration and model configuration operations share: where a
// write saves the module's record first, what a write did, and how a flow's
// failure becomes an outcome's error code.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/flow_failure.hpp"
#include "ops/outcome.hpp"

namespace kiv::ops {

// Where a write over one of the module's records saves that record first.
struct BackupChoice {
    // The backup file; empty: a new file (named by the module, the record's
    // kind and version and the time) in `folder`.
    std::filesystem::path file;
    // Empty: "backups" beside the operator's file; for a restore, "backups"
    // in the current folder (the calibration) or beside the saved record (the
    // model configuration).
    std::filesystem::path folder;
};

// What a write over one of the module's records did, also when it failed.
struct RecordWrite {
    std::uint16_t version = 0;     // the module's record version, once read
    std::filesystem::path backup;  // the record as it was, saved before the write; empty when none was
    bool write_began = false;      // the module may hold part of the new record when the write failed
    bool file_refused = false;  // the operator's file could not be used at all (the console's "File Error")
    // What the write said of the file's values and went on (a text cut to its
    // field, a key it does not write), each naming the file, line and key.
    std::vector<std::string> warnings;
};

// The error code of a flow that failed: a step with the module that failed
// after a stop request was interrupted; a write the module did not take was
// refused; a file that could not be written is an I/O error.
ErrorCode error_of(const FlowFailure& failure, bool write_began);

// The flow's sentence; for a failure it did not name, one that sends the
// reader to the log. A step with the module that failed under a stop request
// (interrupted, as error_of says) failed because of the stop, not for the
// reason the step gives: the sentence says it was stopped and, for a write
// (`write_began` given), whether the write had begun.
std::string message_of(const FlowFailure& failure, std::optional<bool> write_began = std::nullopt);

// Whether `file` can take an operation's output: a regular file (or a link to
// one) that may be written, or a new name in an existing folder. Otherwise the
// writer's reason is logged and noted, and false.
bool output_target_usable(const std::filesystem::path& file, FlowFailure& failure);

// The restore that puts the record saved in `backup` back ("restore_calibration PATH").
std::string restore_next(std::string_view operation, const std::filesystem::path& backup);

}  // namespace kiv::ops
