#pragma once
// "Get Model Config", "Set Model Config" and "bin2txt" of the main window.
#include <filesystem>

#include "config/model_cfg_set.hpp"
#include "console/ui_port.hpp"

namespace kiv::console {

// Finds a module, writes its model configuration into `ini` (for record
// version 0x113 also "model_config.bin" beside it), then shows the file in the
// "Model config" window, modally. A target that is no regular file (a folder,
// a device, a FIFO) is refused before the module is read; a previous file is
// replaced only by a complete new one, and a failed Get leaves it as it was
// without showing it. True when every file was written.
bool get_model_cfg_command(UiPort& ui, const std::filesystem::path& ini);
// Finds a module, refuses a file that is no INI file before asking the module
// anything, checks that its record can be read, lays `ini` over it and writes
// it back after a backup of the module's record ("backups" beside `ini`
// unless `options` names another place; the module's identifier is filled
// in): "Set model configuration File OK!" or "Data is error.". *outcome
// (optional) says where the backup went and how far the Set came.
bool set_model_cfg_command(UiPort& ui, const std::filesystem::path& ini,
                           const ModelCfgSetOptions& options = {}, ModelCfgSetOutcome* outcome = nullptr);

// The record file and the text file bin2txt takes for the name the operator chose.
struct Bin2txtNames {
    std::filesystem::path record;  // the chosen name, with ".bin" added unless it ends so
    std::filesystem::path text;    // the same name ending in ".ini" instead
};
Bin2txtNames bin2txt_names(const std::filesystem::path& chosen);

// Asks for a record file (open_bin_file) and writes its text form under the
// derived name, in the form Get Model Config writes for the record's version.
// A record file that is not exactly 4096 bytes or whose version is unknown is
// refused ("Can't get model config data!", the reason logged) before the text
// file is touched; the text file is replaced in one step.
// With `need_module` the command runs only while a module is attached, as the
// console's button does. *text_file (optional) receives the name written.
bool bin2txt_command(UiPort& ui, bool need_module, std::filesystem::path* text_file = nullptr);

}  // namespace kiv::console
