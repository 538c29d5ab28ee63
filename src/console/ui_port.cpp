/*
 * Turns a dialog's backslash-separated folder into a native path; ".\bin" becomes "./bin" and
 * then, normalized, "bin".
 */
#include "console/ui_port.hpp"

#include <string>

#include "platform/path_text.hpp"

namespace kiv::console {

std::filesystem::path native_relative_path(std::string_view windows_style) {
    std::string s(windows_style);
    for (char& c : s)
        if (c == '\\') c = '/';
    return platform::utf8_path(s).lexically_normal();
}

}  // namespace kiv::console
