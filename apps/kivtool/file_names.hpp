#pragma once
// The operator's file names as kivtool prints and compares them.
#include <filesystem>
#include <string>

namespace kiv::tool {

// The path made absolute for messages.
std::string full_path_text(const std::filesystem::path& p);
// Whether two paths name one file (also when it does not exist yet).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace kiv::tool
