/*
 * Formats the current local time, unless a fixed text is set, which is returned as given without a
 * check of its form.
 */
#include "platform/wall_time.hpp"

#include <ctime>

namespace kiv::platform {

namespace {

std::optional<std::string>& fixed_timestamp() {
    static std::optional<std::string> fixed;
    return fixed;
}

}  // namespace

std::string local_timestamp() {
    if (fixed_timestamp()) return *fixed_timestamp();
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
#ifdef _WIN32
    localtime_s(&parts, &now);
#else
    localtime_r(&now, &parts);
#endif
    char text[32];
    // strftime returns 0 when the text does not fit and leaves the buffer's content unspecified,
    // so a text of the same shape is returned.
    if (std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts) == 0) return "00000000-000000";
    return text;
}

void set_local_timestamp(std::optional<std::string> fixed) { fixed_timestamp() = std::move(fixed); }

}  // namespace kiv::platform
