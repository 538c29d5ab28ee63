#pragma once
// The programs' console: their output is UTF-8 text.
#include <cstdio>

namespace kiv::platform {

// Makes the console show the program's UTF-8 output (stdout and stderr) as
// such, and lets it follow the progress bar's cursor moves where it can.
// Called once at the start of main; nothing to do where consoles take UTF-8
// anyway. On Windows the console is shared with the program that started
// this one (cmd.exe), so its code page and modes are put back at exit.
void use_utf8_console();

// Whether `stream` (stdout or stderr) is a terminal that follows the escape
// sequences of a progress bar redrawn in place: any terminal on POSIX systems;
// on Windows a console with virtual terminal processing (Windows 10 on; the
// consoles of Windows 7 and 8.1 would show the sequences as text).
bool console_takes_escapes(std::FILE* stream);

}  // namespace kiv::platform
