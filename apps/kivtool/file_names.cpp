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

}  // namespace kiv::tool
