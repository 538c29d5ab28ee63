/*
 * Owns the argument strings and a null-terminated array of pointers into them, so args_ must not
 * change afterwards.
 */
#include "platform/utf8_args.hpp"

namespace kiv::platform {

Utf8Args::Utf8Args(int argc, char** argv) : args_(utf8_arguments(argc, argv)) {
    pointers_.reserve(args_.size() + 1);
    for (std::string& arg : args_) pointers_.push_back(arg.data());
    pointers_.push_back(nullptr);
}

}  // namespace kiv::platform
