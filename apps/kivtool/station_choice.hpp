#pragma once
// Which modules a command runs on when it is given several (`--device` more
// than once, or `--all`), and which commands can run on several at all.
#include <string>
#include <vector>

#include "platform/hid_backend.hpp"

namespace kiv::tool {

// Why `command` (the whole subcommand path, "cali get") cannot run on several
// modules at once; empty when it can. `backup_given`: the Set's --backup, one
// file for one module.
std::string several_modules_refusal(const std::string& command, bool backup_given);

// Whether `command` works on several modules one after another even where
// they have places: the calibration and model configuration commands, whose
// parameter tables are the program's (and whose work is short).
bool one_module_at_a_time(const std::string& command);

struct StationChoice {
    std::vector<platform::HidInterface> modules;  // each module once, in the order named or listed
    std::string refusal;                          // why none was chosen: a --device that names no one module
};

// The modules the --device values name, each once.
StationChoice choose_named_modules(const std::vector<std::string>& devices);
// Every module `kivtool list` shows, each once: a module's interfaces that
// share its place count once.
StationChoice choose_all_modules();

// What a module is called in its lines and in the table: its place, else its path.
std::string module_label(const platform::HidInterface& itf);

}  // namespace kiv::tool
