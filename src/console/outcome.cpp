#include "console/outcome.hpp"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace kiv::console {

void write_outcome(UiPort& ui, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string line;
    if (n > 0) {
        line.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(line.data(), line.size(), format, again);
        line.resize(static_cast<std::size_t>(n));
    }
    va_end(again);
    ui.memo(Window::main).append_line(line);
}

}  // namespace kiv::console
