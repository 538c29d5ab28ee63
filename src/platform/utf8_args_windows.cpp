// The program's arguments on Windows: the UTF-16 command line, split by the
// system (CommandLineToArgvW) and converted to UTF-8.
#if defined(_WIN32)

#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <string>

#include "platform/utf8_args.hpp"
#include "platform/windows_text.hpp"

namespace kiv::platform {

std::vector<std::string> split_command_line(std::wstring_view command_line) {
    // CommandLineToArgvW reads up to a terminating null; an empty line would
    // give the program's own path, so it has none to split.
    std::vector<std::string> args;
    if (command_line.empty()) return args;
    const std::wstring text(command_line);
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(text.c_str(), &count);
    if (!wide) return args;
    for (int i = 0; i < count; ++i) args.push_back(windows::to_utf8(wide[i]));
    LocalFree(wide);
    return args;
}

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    std::vector<std::string> args = split_command_line(GetCommandLineW());
    if (!args.empty()) return args;
    // The system could not split its own command line: argv is all there is.
    for (int i = 0; i < argc && argv[i]; ++i) args.emplace_back(argv[i]);
    return args;
}

}  // namespace kiv::platform

#endif
