/*
 * Makes the operator's paths absolute for messages, showing a path as given when that fails, and
 * compares two paths by their absolute form with symbolic links resolved.
 */
#include "file_names.hpp"

#include <system_error>

#include "platform/path_text.hpp"

namespace kiv::tool {

namespace fs = std::filesystem;

std::string full_path_text(const fs::path& p) {
    std::error_code ec;
    const fs::path a = fs::absolute(p, ec);
    return platform::path_text(ec ? p : a.lexically_normal());
}

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::weakly_canonical(fs::absolute(a, ec), ec) == fs::weakly_canonical(fs::absolute(b, ec), ec);
}

}  // namespace kiv::tool
