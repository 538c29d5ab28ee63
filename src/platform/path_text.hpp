#pragma once
// File names are UTF-8 text inside the program. These convert between that
// text and std::filesystem::path without the system's narrow code page, which
// on Windows is not UTF-8 (and cannot hold every name).
#include <filesystem>
#include <string>
#include <string_view>

namespace kiv::platform {

// The path named by the UTF-8 text `utf8`.
inline std::filesystem::path utf8_path(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The UTF-8 text of `path`, for messages, logs and names built from it.
inline std::string path_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace kiv::platform
