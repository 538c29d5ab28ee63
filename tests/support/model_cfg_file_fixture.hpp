#pragma once
// "model_config.ini" in a scratch folder, for the tests of the writers and
// readers of its sections: the file's text, hand-written files, and a text
// with one key edited. The log is empty at the start and cleared afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kivtool_program_run.hpp"
#include "log/log.hpp"

namespace kiv::test {

class ModelCfgFileTest : public ::testing::Test {
protected:
    void SetUp() override { log_reset(); }
    void TearDown() override { log_reset(); }

    std::filesystem::path path() const { return scratch.path() / "model_config.ini"; }
    // The file's bytes as written.
    std::string file_bytes() const { return read_text_file(path()); }
    void write_text(const std::string& text) const { std::ofstream(path(), std::ios::binary) << text; }

    // `text` with its first `from` replaced by `to`; a `from` that is not there fails the test.
    static std::string replaced(std::string text, const std::string& from, const std::string& to) {
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    }

    ScratchDir scratch{"model-cfg-file"};
};

}  // namespace kiv::test
