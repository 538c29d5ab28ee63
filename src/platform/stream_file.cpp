#include "platform/stream_file.hpp"

#if defined(_WIN32)
#include <string>
#endif

namespace kiv::platform {

std::FILE* open_stream_file(const std::filesystem::path& path, const char* mode) {
#if defined(_WIN32)
    // The mode is ASCII: widened character by character.
    std::wstring wide_mode;
    for (const char* c = mode; *c; ++c) wide_mode += static_cast<wchar_t>(*c);
    return _wfopen(path.c_str(), wide_mode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

}  // namespace kiv::platform
