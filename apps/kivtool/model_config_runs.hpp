#pragma once
// What `kivtool model-config` runs for each of its subcommands
// (cmd_model_config.cpp defines them and their help).
#include <string>
#include <vector>

#include "tool_command.hpp"

namespace kiv::tool {

struct ModelConfigOptions {
    std::string file;    // the text file (get, set, diff)
    bool show = false;   // get: print the file's lines
    std::string raw;     // get: also save the record as read; set: restore this saved record
    std::string backup;  // set: the backup file instead of a new one in "backups"
    std::string record;  // bin2txt: the record file
};

// The files each subcommand names, for the program's checks before it runs.
std::vector<CommandFile> model_config_get_files(const ModelConfigOptions& opt);
std::vector<CommandFile> model_config_set_files(const ModelConfigOptions& opt);
std::vector<CommandFile> model_config_diff_files(const ModelConfigOptions& opt);
std::vector<CommandFile> model_config_bin2txt_files(const ModelConfigOptions& opt);

bool run_model_config_get(ToolContext& ctx, const ModelConfigOptions& opt);
bool run_model_config_set(ToolContext& ctx, const ModelConfigOptions& opt);
bool run_model_config_diff(ToolContext& ctx, const ModelConfigOptions& opt);
bool run_model_config_bin2txt(ToolContext& ctx, const ModelConfigOptions& opt);

}  // namespace kiv::tool
