#pragma once
// What kivtool's cali subcommands share: the operator's file checked before the
// module is asked, and `cali diff`.
#include <filesystem>
#include <string>

#include "tool_command.hpp"

namespace kiv::tool {

// Whether `file` has a calibration file form; if not, "`refused`: why" on
// stderr and a hint, and false. The module is not asked.
bool cali_file_usable(ToolContext& ctx, const std::filesystem::path& file, const char* refused);

// `cali diff`, added under `cali`: the subcommand and what runs it.
DefinedCommand define_cali_diff(CLI::App& cali);

}  // namespace kiv::tool
