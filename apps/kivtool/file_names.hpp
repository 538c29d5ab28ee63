#pragma once
// The operator's file names as kivtool prints them.
#include <filesystem>
#include <string>

namespace kiv::tool {

// The path made absolute for messages.
std::string full_path_text(const std::filesystem::path& p);

}  // namespace kiv::tool
