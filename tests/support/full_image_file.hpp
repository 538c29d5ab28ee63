#pragma once
// A full firmware image file for the program-level tests: the given product
// and normal code version, `code_size` bytes of normal code.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kivimage/image_builder.hpp"
#include "kivtool_program_run.hpp"

namespace kiv::test {

inline void write_full_image(const ScratchDir& dir, const std::string& name, std::uint16_t pid,
                             const std::string& normal_version, std::size_t code_size = 0x1000) {
    imagebuild::Bytes out;
    std::string error;
    ASSERT_TRUE(imagebuild::build_full_image(
        imagebuild::default_full_image({.pid = pid}, {"1.0.0000.1", normal_version, "2.3.1311.2"}, code_size),
        &out, &error))
        << error;
    ASSERT_TRUE(imagebuild::write_file((dir.path() / name).string(), out, &error)) << error;
}

}  // namespace kiv::test
