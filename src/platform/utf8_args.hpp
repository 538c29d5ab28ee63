#pragma once
// The program's arguments as UTF-8 text, like every other text inside the
// program. On Windows main's argv is in the system's narrow code page, which
// garbles (or drops) characters outside it, so the arguments are taken from
// the process's UTF-16 command line instead; elsewhere argv is used as it is.
#include <string>
#include <vector>

#if defined(_WIN32)
#include <string_view>
#endif

namespace kiv::platform {

class Utf8Args {
public:
    Utf8Args(int argc, char** argv);
    Utf8Args(const Utf8Args&) = delete;
    Utf8Args& operator=(const Utf8Args&) = delete;

    int argc() const { return static_cast<int>(args_.size()); }
    // Null-terminated like main's argv; valid as long as this object.
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> args_;
    std::vector<char*> pointers_;
};

// The arguments of this process in UTF-8 (one source per system).
std::vector<std::string> utf8_arguments(int argc, char** argv);

#if defined(_WIN32)
// A Windows command line split as the C runtime splits it, each argument in UTF-8.
std::vector<std::string> split_command_line(std::wstring_view command_line);
#endif

}  // namespace kiv::platform
