/*
 * Builds an ordered list of candidate folders and looks for a data file in them. The search, the
 * list of places for messages and the missing-file sentence each rebuild that list through
 * data_file_dirs, so they share one order. Nothing is cached, so a change to the environment
 * variable shows at the next call.
 */
#include "platform/data_file.hpp"

#include <cstdlib>
#include <system_error>

#include "platform/path_text.hpp"
#include "platform/program_dir.hpp"

namespace kiv::platform {

namespace {

// The variable's folder; empty when it is unset or empty. On Windows read as
// UTF-16, so that a folder with any characters works.
std::filesystem::path data_dir_from_environment() {
#if defined(_WIN32)
    std::wstring name;
    // Widening char by char is enough because the variable's name is plain ASCII.
    for (const char* c = kDataDirVariable; *c; ++c) name += static_cast<wchar_t>(*c);
    const wchar_t* value = _wgetenv(name.c_str());
    return value ? std::filesystem::path(value) : std::filesystem::path();
#else
    const char* value = std::getenv(kDataDirVariable);
    return value ? utf8_path(value) : std::filesystem::path();
#endif
}

// Falls back to the path as given when it cannot be made absolute, rather than throwing.
std::filesystem::path absolute_or_as_is(const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(p, ec);
    return ec ? p : full;
}

}  // namespace

std::vector<std::filesystem::path> data_file_dirs() {
    std::vector<std::filesystem::path> dirs;
    const std::filesystem::path program = program_dir();
    if (!program.empty()) {
        dirs.push_back(program);
        // Resolved on the text alone, without touching the disk: /usr/bin gives
        // /usr/share/kivtools.
        dirs.push_back((program / ".." / "share" / "kivtools").lexically_normal());
    }
    const std::filesystem::path variable = data_dir_from_environment();
    if (!variable.empty()) dirs.push_back(absolute_or_as_is(variable));
    return dirs;
}

std::filesystem::path find_data_file(std::string_view name) {
    const std::vector<std::filesystem::path> dirs = data_file_dirs();
    const std::filesystem::path file = utf8_path(name);
    for (const auto& dir : dirs) {
        std::error_code ec;
        // The error_code overload does not throw; a folder that cannot be examined counts as not
        // holding the file, and the search goes on.
        if (std::filesystem::exists(dir / file, ec)) return dir / file;
    }
    return dirs.empty() ? std::filesystem::path() : dirs.front() / file;
}

std::string data_file_places(std::string_view name) {
    const std::vector<std::filesystem::path> dirs = data_file_dirs();
    const bool variable_set = !data_dir_from_environment().empty();
    const std::filesystem::path file = utf8_path(name);
    std::string text;
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        // The last separator is " or ": three places read "a, b or c", two read "a or b".
        if (i > 0) text += i + 1 == dirs.size() ? " or " : ", ";
        text += path_text(dirs[i] / file);
    }
    if (variable_set) return text + " (" + kDataDirVariable + ")";
    // The space is left out when no folder is known, so the text then starts with the bracket.
    return text + (text.empty() ? "" : " ") + "(" + kDataDirVariable +
           ", which would name one more folder, is not set)";
}

std::string data_file_missing(std::string_view name) {
    // Searches by itself because find_data_file returns a fallback path even when nothing was
    // found, which would hide the miss.
    for (const auto& dir : data_file_dirs()) {
        std::error_code ec;
        if (std::filesystem::exists(dir / utf8_path(name), ec)) return {};
    }
    return "No " + std::string(name) + " in any of the places looked at: " + data_file_places(name);
}

}  // namespace kiv::platform
