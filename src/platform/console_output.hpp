#pragma once
// The programs' console: their output is UTF-8 text.

namespace kiv::platform {

// Makes the console show the program's UTF-8 output (stdout and stderr) as
// such, and lets it follow the progress bar's cursor moves. Called once at the
// start of main; nothing to do where consoles take UTF-8 anyway.
void use_utf8_console();

}  // namespace kiv::platform
