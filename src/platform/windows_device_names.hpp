#pragma once
// Windows only: names that stand for no file. A device's name (CON, NUL,
// COM1, ...), with any extension, names the device in every folder, and
// \\.\ paths name devices and named pipes. Such a path is told by its name,
// before anything opens it (opening a pipe would take its one connection,
// reading CON would wait for the keyboard).
#if defined(_WIN32)

#include <filesystem>
#include <string>
#include <string_view>

namespace kiv::platform::windows {

// The device a file name stands for, upper case ("CON", "COM1"): CON, PRN,
// AUX, NUL, COM1 to COM9 and LPT1 to LPT9 in any case, with or without an
// extension, with trailing spaces before it. Empty for any other name.
std::string device_named(std::wstring_view file_name);

enum class SpecialPath { none, device, pipe };
// What `path` names by its form: a named pipe (\\.\pipe\...), a device (a
// device's name, or \\.\NAME), or, for anything else, nothing special.
SpecialPath special_path(const std::filesystem::path& path);

}  // namespace kiv::platform::windows

#endif
