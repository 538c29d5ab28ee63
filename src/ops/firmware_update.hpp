#pragma once
// Putting new firmware into the module from an image file.
#include <filesystem>
#include <functional>
#include <optional>

#include "ops/outcome.hpp"
#include "ops/session.hpp"

namespace kiv::ops {

enum class UpdateKind {
    normal_code,   // the image's normal code only
    flash_layout,  // the flash builder first, then the image's data regions, then its normal code
};

struct UpdateOptions {
    // Install an image whose normal code is older than the module's. Without
    // it the module's mode and version strings are read first, and an older
    // image is refused (image_older) before anything is written.
    bool allow_older = true;
    // After a failed or stopped update, once the image was accepted: a stop
    // request is cleared and the module (found again if need be) is asked which
    // mode it was left in, for the outcome's left_in. Costs exchanges the
    // console never made.
    bool ask_mode_after_failure = false;
    // The flash builder file for a flash layout update; empty: the one among
    // the program's data files.
    std::filesystem::path flash_builder{};
};

// Names the image file once the module is found (the console's file dialog);
// nothing: none was chosen, and nothing is done.
using ChooseImage = std::function<std::optional<std::filesystem::path>(const ModuleRef& module)>;

// Finds the first known module (or the chosen one) and keeps it open through
// the whole update, its resets included; has `choose` name the image file;
// reads and verifies the image the module takes (the legacy image for the
// legacy module, which takes the normal code only; the full image, matched
// with the module's identifiers, otherwise) before anything is sent to the
// module; then runs the update of `kind`, the module's firmware deciding the
// procedure.
//
// Console lines: "Update kiv firmware done.\r\n" or "Fail to update kiv
// firmware.\r\n" (also when no module is found); none when no file was
// chosen (error interrupted). Errors: no_module, module_in_use,
// file_unreadable (the image file, the flash builder or a default model
// configuration table file), image_invalid and image_for_other_module (the
// failed check as the message), image_older, module_refused (a flash layout
// update of the legacy module), file_does_not_fit (the code does not fit the
// module's normal code region), interrupted, module_lost, io_error.
// Context: versions_before when the module's versions were read (the
// downgrade check), versions_after as the update wrote them, left_in normal
// after success and as the module answered after a failure (see
// UpdateOptions), and next: the update that would finish the work.
Outcome update_firmware(Session& session, UpdateKind kind, const ChooseImage& choose,
                        const UpdateOptions& options = {});
// The same with the image file given.
Outcome update_firmware(Session& session, UpdateKind kind, const std::filesystem::path& file,
                        const UpdateOptions& options = {});

// "update_firmware normal_code" or "update_firmware flash_layout": the outcome's `next` after a failed
// update.
std::string repeat_update(UpdateKind kind);

}  // namespace kiv::ops
