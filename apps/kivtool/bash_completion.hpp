#pragma once
// Bash completion for kivtool, made from the program's own command table: the
// subcommands, options and flags as CLI11 holds them, so that the script
// follows every change of the commands. The build writes it with the hidden
// option --bash-completion; the package installs it.
#include <CLI/CLI.hpp>
#include <string>

namespace kiv::tool {

// The completion script for `program`, whose commands `app` defines. Hidden
// options and subcommands (those without a help group) are left out. A value
// completes to the choices of its CLI11 set check, to nothing for a number,
// and to file names otherwise.
std::string bash_completion(CLI::App& app, const std::string& program);

// Adds the hidden flag --bash-completion to `app`: prints that script for
// `program` and ends the parse with success.
void add_bash_completion_flag(CLI::App& app, const std::string& program);

}  // namespace kiv::tool
