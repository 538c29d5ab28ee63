#pragma once
// The check a Get command makes before it asks the module for anything: can
// its file be written at all?
#include <filesystem>

namespace kiv::console {

// True when `file` can take a command's output: a regular file (or a link to
// one) the program may write, or a new name in an existing folder. Otherwise
// the writer's reason ("cannot write model_config.ini: it is a FIFO") is logged.
bool output_target_usable(const std::filesystem::path& file);

}  // namespace kiv::console
