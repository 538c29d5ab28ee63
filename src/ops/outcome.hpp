#pragma once
// What an operation reports to the front end that ran it: success or one
// error from a short list, a sentence for people, the outcome lines the
// console writes for the command, and the context (the module, versions,
// files, where the module was left and what would continue the work).
// Nobody decides anything by reading the log back: the log is a transcript.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hid/device_id.hpp"

namespace kiv::ops {

enum class ErrorCode {
    none,
    no_module,               // no known module (or not the chosen one) is attached
    module_busy,             // the module stayed busy
    module_in_use,           // a module is attached but cannot be opened (another program, no access)
    module_lost,             // the module did not come back after a reset
    module_refused,          // the module refused a step, or did not do it
    test_failed,             // the module ran its own test and reported a fault
    image_invalid,           // the firmware image failed its checks
    image_for_other_module,  // the image is meant for another module
    image_older,             // the image's code is older than the module's
    file_unreadable,         // a file could not be read
    file_does_not_fit,       // a file does not fit the module
    interrupted,             // a stop request ended the work
    io_error,                // an exchange with the module failed, or a file could not be written
};

// A stable lower-case name for each code ("no_module"); "ok" for none. For JSON and scripts.
std::string_view error_name(ErrorCode code);

// The firmware a module runs.
enum class FirmwareMode { normal, update, flash_builder, unknown };
// "normal", "update", "flash builder", "unknown".
std::string_view mode_name(FirmwareMode mode);
// The mode for an answer of the firmware-mode query (kivlib's fw_mode values).
FirmwareMode firmware_mode_of(std::uint32_t answer);

// A module as an operation last saw it.
struct ModuleRef {
    kiv_dev_id id;
    std::string path;       // the interface it was open on; empty when not known
    std::string_view type;  // the catalogue's type name ("LME"; "Error!" for a product without one)
};

// The module's three firmware version strings.
struct Versions {
    std::string boot;
    std::string normal;
    std::string update;
    friend bool operator==(const Versions&, const Versions&) = default;
};

struct Outcome {
    ErrorCode error = ErrorCode::none;
    // One line for people: what was done, or why not.
    std::string message;
    // The lines the console writes into its main memo for this command, exactly
    // (line ends included); the command line prints the same texts.
    std::vector<std::string> lines;
    std::optional<ModuleRef> module;  // the module worked on, where it was last seen
    std::optional<Versions> versions_before;
    std::optional<Versions> versions_after;
    std::vector<std::filesystem::path> files_written;
    std::optional<FirmwareMode> left_in;  // the mode the module was left in, when known
    // What would continue the work from where the module was left: an
    // operation and its argument ("switch_mode normal"); empty when nothing.
    std::string next;

    bool ok() const { return error == ErrorCode::none; }
    // No module could be had at all (none attached, or it could not be opened).
    bool module_not_found() const {
        return error == ErrorCode::no_module || error == ErrorCode::module_in_use;
    }
};

// An operation that returns data: its outcome and what it read. Each operation
// says what `value` holds after a failure (often what was read before it).
template <typename T>
struct Result {
    Outcome outcome;
    T value{};
    bool ok() const { return outcome.ok(); }
};

}  // namespace kiv::ops
