#pragma once
// "Get Model Config", "Set Model Config" and "bin2txt" of the main window
// (ops/model_config.hpp).
#include <filesystem>

#include "config/model_cfg_set.hpp"
#include "console/ui_port.hpp"
#include "ops/model_config.hpp"
#include "ops/session.hpp"

namespace kiv::console {

// Runs get_model_config: the box "Txt2Bin success." or "Can't write calib
// data!" for "model_config.bin", the outcome line, then the file in the
// "Model config" window, modally (the window keeps what it had when no file
// was written). No module: the outcome line and an emptied log, no window.
// True when every file was written.
bool get_model_cfg_command(UiPort& ui, const std::filesystem::path& ini,
                           ops::Session& session = ops::Session::process_wide());
// Runs set_model_config with the backup `options` names ("backups" beside
// `ini` when none): "Set model configuration File OK!" or "Data is error.".
// *outcome (optional) says where the backup went and how far the Set came.
bool set_model_cfg_command(UiPort& ui, const std::filesystem::path& ini,
                           const ModelCfgSetOptions& options = {}, ModelCfgSetOutcome* outcome = nullptr,
                           ops::Session& session = ops::Session::process_wide());

using ops::bin2txt_names;
using ops::Bin2txtNames;

// Asks for a record file (open_bin_file) and runs bin2txt on it: "choose a
// file again!" when none is chosen, "Can't get model config data!" for a file
// that holds no record, else the outcome line. With `need_module` the command
// runs only while a module is attached, as the console's button does.
// *text_file (optional) receives the name written.
bool bin2txt_command(UiPort& ui, bool need_module, std::filesystem::path* text_file = nullptr,
                     ops::Session& session = ops::Session::process_wide());

}  // namespace kiv::console
