/*
 * Leaves the decision to the platform check and logs the reason it gives; "%s" keeps a percent
 * sign in a file name from being read as a format.
 */
#include "console/output_target.hpp"

#include <string>

#include "log/log.hpp"
#include "platform/output_file.hpp"

namespace kiv::console {

bool output_target_usable(const std::filesystem::path& file) {
    std::string why;
    if (platform::check_output_target(file, &why)) return true;
    log_printf("%s\r\n", why.c_str());
    return false;
}

}  // namespace kiv::console
