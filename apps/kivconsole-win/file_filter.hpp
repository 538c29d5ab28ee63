#pragma once
// The port's "Text|pattern|Text|pattern" dialog filter in the form the
// system's open-file dialog takes: each text and pattern ended by a NUL, the
// whole ended by a second one (UTF-8 here; the window converts it).
#include <string>
#include <string_view>

namespace kiv::wingui {

std::string open_dialog_filter(std::string_view filter);

}  // namespace kiv::wingui
