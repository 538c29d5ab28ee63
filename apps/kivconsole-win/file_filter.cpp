#include "file_filter.hpp"

namespace kiv::wingui {

std::string open_dialog_filter(std::string_view filter) {
    std::string out;
    std::size_t parts = 0;
    while (!filter.empty()) {
        const std::size_t bar = filter.find('|');
        out.append(filter.substr(0, bar));
        out.push_back('\0');
        ++parts;
        filter = bar == std::string_view::npos ? std::string_view() : filter.substr(bar + 1);
    }
    // A text without its pattern would shift every pair after it: show every file for it.
    if (parts % 2 == 1) out.append("*.*", 3).push_back('\0');
    out.push_back('\0');
    return out;
}

}  // namespace kiv::wingui
