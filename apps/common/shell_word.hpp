#pragma once
// The commands the programs propose for pasting (the restore after a failed
// Set, the next step after an update, the listing that finds a module) give
// every file name and value as one word that the system's shell takes back
// exactly as it is, whatever the name holds: spaces, ';', '&', '|', '$()',
// backquotes, quotes. A name the shell would run, expand or split would
// otherwise run as a command of its own when the line is pasted.
#include <string>
#include <string_view>

namespace kiv::app {

// `word` unchanged when it holds only characters no shell treats specially
// (letters, digits and a few marks such as "/._-:"), else quoted: on POSIX
// systems in a POSIX shell's single quotes ('it'\''s'); on Windows in
// PowerShell's (every single quote doubled, the typographic ones too:
// 'it''s'), the form the hints have always shown there.
std::string shell_word(std::string_view word);

}  // namespace kiv::app
