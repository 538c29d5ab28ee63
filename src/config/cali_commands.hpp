#pragma once
// The calibration data commands: the module's record to the operator's file
// and back, in the form the record version calls for (text for versions 5 and
// 6, INI for 9 and 10), through the reader and writer that suit the module's
// firmware. Failures are logged; the console turns the result into its
// outcome line.
#include <filesystem>
#include <optional>
#include <span>

#include "config/cali_file.hpp"
#include "config/cali_info.hpp"
#include "hid/transport.hpp"

namespace kiv {

// Reads the module's record and writes the file at `path`; true on success.
// `record`, when given, receives the record exactly as read (all 8192 bytes)
// once the read succeeded, whatever follows (a version without a file form too).
bool save_cali_info(const std::filesystem::path& path, kiv_handle handle,
                    std::optional<kiv_cali_info>* record = nullptr);

// Reads the module's record, lays the file at `path` over it and writes it
// back; true when the module verified what was written. A version 5 record
// (or one without a form) gives false with no message of its own;
// `on_file_error` is the text reader's "File Error" box.
bool load_cali_info(kiv_handle handle, const std::filesystem::path& path,
                    const cali_file_error_handler& on_file_error = {});

// Writes back a record saved as read (save_cali_info's `record`), with no
// file form in between: the module's record is read first and the saved one
// must have its length word and version; its first `length` bytes are then
// written as they are. `saved` holds at least the record's length in bytes
// and at most 8192.
bool restore_cali_record(kiv_handle handle, std::span<const std::uint8_t> saved);

}  // namespace kiv
