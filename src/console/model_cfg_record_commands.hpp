#pragma once
// The model configuration commands that have no button of their own and run
// from kivtool: the record saved as read, its restore, and what a Set of a
// file would change.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "config/model_cfg_set.hpp"
#include "console/ui_port.hpp"

namespace kiv::console {

// Finds a module and writes its record exactly as read (4096 bytes) into
// `raw` through the output writer; *version receives the record's version.
// "Fail to get model config." when no module is found.
bool save_model_cfg_record_command(UiPort& ui, const std::filesystem::path& raw, std::uint16_t* version);

// Finds a module and writes back a record saved as read
// (restore_model_cfg_record), after a backup of the module's record:
// "Set model configuration File OK!" or "Data is error.".
bool restore_model_cfg_command(UiPort& ui, std::span<const std::uint8_t> saved,
                               const ModelCfgSetOptions& options, ModelCfgSetOutcome* outcome);

// Finds a module and compares (diff_model_cfg_file); nothing is written.
bool diff_model_cfg_command(UiPort& ui, const std::filesystem::path& ini,
                            std::vector<ModelCfgChange>* changes, std::uint16_t* version);

}  // namespace kiv::console
