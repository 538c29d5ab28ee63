// The program's arguments on POSIX systems: argv as it is (UTF-8 in any
// UTF-8 locale, and passed on byte for byte otherwise).
#if !defined(_WIN32)

#include "platform/utf8_args.hpp"

namespace kiv::platform {

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc && argv[i]; ++i) args.emplace_back(argv[i]);
    return args;
}

}  // namespace kiv::platform

#endif
