#pragma once
// The default model configuration tables as product data: one file per table
// beside the program, checked when loaded. The built-in tables are
// placeholders of ours; they stand in for an absent file only where the front
// end allows it (on the simulated module), never on a real module.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "config/default_model_cfg.hpp"

namespace kiv {

// What a table file must hold: its length in bytes (also its length word) and
// the record version bytes 2 and 3 as stored.
struct DefaultModelCfgShape {
    std::size_t length;
    std::uint8_t version_lo;
    std::uint8_t version_hi;
};
DefaultModelCfgShape default_model_cfg_shape(DefaultModelCfgTable table);

// "kiv_default_model_cfg_v1_0_2.bin", "kiv_default_model_cfg_v1_1.bin",
// "kiv_default_model_cfg_v1_2.bin"; empty for none.
const char* default_model_cfg_file_name(DefaultModelCfgTable table);
// The table's file in the program's directory.
std::filesystem::path default_model_cfg_path(DefaultModelCfgTable table);

// Whether the built-in placeholders may stand in for an absent table file. Off
// unless a front end working on the simulated module turns it on.
void allow_placeholder_model_cfg_tables(bool allowed);

// Checks a table file (`file` names it in the messages) of `size` bytes, the
// first of which are `bytes`: its size, length word and record version bytes
// must be the table's. Logs what is wrong.
bool check_default_model_cfg_file(DefaultModelCfgTable table, const std::string& file, std::uintmax_t size,
                                  std::span<const std::uint8_t> bytes);

// The bytes of `table` (none for none): its file when present, checked for its
// size, length word and record version; else the placeholder when allowed.
// False, with a message naming the file, when the file is missing (and no
// placeholder may stand in) or is not that table.
bool load_default_model_cfg(DefaultModelCfgTable table, std::vector<std::uint8_t>* bytes);

}  // namespace kiv
