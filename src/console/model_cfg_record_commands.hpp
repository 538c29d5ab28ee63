#pragma once
// The model configuration commands without a button of their own: the restore
// of a record saved as read and what a Set of a file would change
// (ops/model_config.hpp), and how the console shows a write's outcome.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "config/model_cfg_set.hpp"
#include "console/ui_port.hpp"
#include "ops/model_config.hpp"
#include "ops/session.hpp"

namespace kiv::console {

// A write's outcome lines (the log emptied when no module was found), and
// what it did into *outcome when given. True when it succeeded.
bool show_model_cfg_write(UiPort& ui, ops::Session& session, const ops::Result<ops::RecordWrite>& write,
                          ModelCfgSetOutcome* outcome);

// Runs restore_model_config: "Set model configuration File OK!" or "Data is error.".
bool restore_model_cfg_command(UiPort& ui, std::span<const std::uint8_t> saved,
                               const ModelCfgSetOptions& options, ModelCfgSetOutcome* outcome,
                               ops::Session& session = ops::Session::process_wide());

// Runs diff_model_config; nothing is written.
bool diff_model_cfg_command(UiPort& ui, const std::filesystem::path& ini,
                            std::vector<ModelCfgChange>* changes, std::uint16_t* version,
                            ops::Session& session = ops::Session::process_wide());

}  // namespace kiv::console
