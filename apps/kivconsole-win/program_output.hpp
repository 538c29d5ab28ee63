#pragma once
// Where a program without a console window says things: kivconsole.exe is a
// Windows program (no console of its own). Its stdout and stderr reach a
// terminal or file when it was started with them redirected, or the console
// of the command prompt it was started from; otherwise --help, --version and
// the start-up errors are shown in a message box.
#include <string_view>

namespace kiv::wingui {

// Connects stdout and stderr to the parent's console when they lead nowhere.
void connect_output_streams();
// Writes `text` to stdout (or stderr with `error`) when that leads somewhere,
// otherwise shows it in a message box.
void show_output(std::string_view text, bool error);
// Writes `text` to stderr when that leads somewhere, otherwise nowhere: a
// note of what the program waits for must not hold it up in a message box.
void show_note(std::string_view text);

}  // namespace kiv::wingui
