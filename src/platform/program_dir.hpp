#pragma once
// The directory of the running program, where product data files live.
#include <filesystem>

namespace kiv::platform {

std::filesystem::path program_dir();
// Overrides the directory (tests); an empty path restores the real one.
void set_program_dir(const std::filesystem::path& dir);

}  // namespace kiv::platform
