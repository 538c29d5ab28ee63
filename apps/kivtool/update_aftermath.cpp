/*
 * Picks the wording for an update that is being stopped or has ended early. While the update runs,
 * its last reported step selects a pair of messages, one for a stop at the next safe point and one
 * for an abort. Afterwards the mode the module was found in, if it could be read, selects the
 * closing text and the single command to propose.
 */
#include "update_aftermath.hpp"

#include "fwupdate/update_progress.hpp"

namespace kiv::tool {

StopTexts stop_texts(int last_step) {
    // There is no default label: a value that matches no case drops out of the switch to the final
    // return. Each text is a string literal that ends in its own line break, so the pointers stay
    // valid and the texts can be written as they are.
    switch (static_cast<UpdateStep>(last_step)) {
        case UpdateStep::switch_to_update:
            return {
                "Stop requested: the module is switching to update mode, which cannot be cut. The update\n"
                "then stops and returns the module to normal mode with the firmware it has.\n"
                "Press Ctrl+C again to abort at once (the module may be left in update mode).\n",
                "Aborting the update: the module may be left in update mode; its mode is checked below.\n"};
        // The one step whose abort text speaks of an incomplete normal code; a single stop request
        // lets the write finish.
        case UpdateStep::write_code:
            return {
                "Stop requested: the normal code is being written, which cannot be cut. The update finishes\n"
                "the write and returns the module to normal mode.\n"
                "Press Ctrl+C again to abort at once (the module is then left in update mode with an\n"
                "incomplete normal code).\n",
                "Aborting the update: the module is left in update mode with an incomplete normal code;\n"
                "repeat the update. Its mode is checked below.\n"};
        // With the code already written, a stop request has nothing left to prevent, so both steps
        // promise that the update finishes.
        case UpdateStep::code_written:
        case UpdateStep::switch_to_normal:
            return {
                "Stop requested: the new code is written and the module is returning to normal mode; the\n"
                "update finishes. Press Ctrl+C again to abort at once (the module may be left in update "
                "mode).\n",
                "Aborting the update: the module may be left in update mode; its mode is checked below.\n"};
        case UpdateStep::write_layout:
        case UpdateStep::check_layout:
            return {
                "Stop requested: the flash layout is being written, which cannot be cut. The update stops\n"
                "after it, with the module running the flash builder; repeat the update to finish.\n"
                "Press Ctrl+C again to abort at once (the flash layout is then incomplete).\n",
                "Aborting the update: the flash layout is left incomplete and the module runs the flash\n"
                "builder; repeat the update. Its mode is checked below.\n"};
        // Between the two writes a stop can take effect: the layout is complete, but the normal
        // code is not yet written.
        case UpdateStep::layout_written:
            return {
                "Stop requested: the update stops before the module's normal code is written; the module\n"
                "keeps running the flash builder. Repeat the update to finish.\n"
                "Press Ctrl+C again to abort at once.\n",
                "Aborting the update: the module is left running the flash builder or in update mode;\n"
                "repeat the update. Its mode is checked below.\n"};
        // These steps share the final return with values that no case names.
        case UpdateStep::check_type:
        case UpdateStep::load_builder:
        case UpdateStep::builder_running:
        case UpdateStep::prepare:
            break;
    }
    return {
        "Stop requested: the update stops before it changes the module, which stays as it is.\n"
        "Press Ctrl+C again to abort at once.\n",
        "Aborting the update before the module was changed; its mode is checked below.\n"};
}

// Tests for a missing mode before any dereference, then for the stopped variant of normal mode
// before the plain one. `stopped` changes the wording for normal mode only. Unlike the stop texts,
// the result has no line break at its end.
std::string left_in_text(const std::optional<ops::FirmwareMode>& left_in, const std::string& again,
                         bool stopped, const std::string& options) {
    using ops::FirmwareMode;
    // `options` must be empty or end in a space, because command names are appended directly:
    // "--device X " gives "kivtool --device X list". `again` is inserted unchanged, so it has to
    // carry its own options.
    const std::string tool = "kivtool " + options;
    if (!left_in)
        return "The module's mode could not be read after the update; it may still be restarting.\n"
               "Next: `" +
               tool + "list` to find it, `" + tool + "mode` to see its mode, then repeat the update\n(`" +
               again + "`).";
    if (*left_in == FirmwareMode::normal && stopped)
        return "The update was stopped; the module was left in normal mode.\n"
               "Next: `" +
               tool + "version` shows which normal code it runs; repeat the update (`" + again +
               "`)\nwhen ready.";
    if (*left_in == FirmwareMode::normal)
        return "The module was left in normal mode.\n"
               "Next: `" +
               tool + "version` shows which normal code it runs; repeat the update (`" + again +
               "`)\nif it is not the new one.";
    // The only mode with two ways on: repeat the update, or go back to the normal code the module
    // holds.
    if (*left_in == FirmwareMode::update)
        return "The module was left in update mode (its update code runs).\n"
               "Next: repeat the update (`" +
               again + "`), or `" + tool + "mode normal` to return to the\nnormal code it holds.";
    if (*left_in == FirmwareMode::flash_builder)
        return "The module was left running the flash builder.\n"
               "Next: repeat the update (`" +
               again + "`).";
    // Reached by every mode not handled above, so a mode added later gets this text until it has a
    // branch.
    return "The module was left in an unknown mode.\nNext: `" + tool +
           "mode` to check it, then repeat the update (`" + again + "`).";
}

std::string next_command_after(const std::optional<ops::FirmwareMode>& left_in, const std::string& again,
                               const std::string& options) {
    // An unread mode means the module has to be found first, as left_in_text also advises. Every
    // mode that was read, normal included, leads to repeating the update.
    if (!left_in) return "kivtool " + options + "list";
    return again;
}

}  // namespace kiv::tool
