// Where the product data files are found: beside the program, then in
// ../share/kivtools, then in the folder KIVTOOLS_DATA_DIR names; and what a
// file found nowhere is reported with.
#include "platform/data_file.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "config/algo_param.hpp"
#include "fwupdate/default_model_cfg_file.hpp"
#include "fwupdate/flash_builder_file.hpp"
#include "kivtool_program_run.hpp"
#include "platform/program_dir.hpp"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// Sets the variable for this process, or removes it when value is null.
void set_data_dir_variable(const char* value) {
#if defined(_WIN32)
    // The program reads the variable as UTF-16; "NAME=" removes it.
    std::wstring entry;
    // Widening one char at a time is enough for a plain ASCII variable name; the value goes
    // through a path instead, which converts other characters properly.
    for (const char* c = platform::kDataDirVariable; *c; ++c) entry += static_cast<wchar_t>(*c);
    entry += L'=';
    if (value) entry += std::filesystem::path(value).wstring();
    _wputenv(entry.c_str());
#else
    // The 1 makes setenv replace a value that is already there.
    if (value)
        setenv(platform::kDataDirVariable, value, 1);
    else
        unsetenv(platform::kDataDirVariable);
#endif
}

// An installed tree of the test's own: ROOT/bin (the program's directory),
// ROOT/share/kivtools and ROOT/env (the variable's folder, when set).
class DataFileLookup : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into a string before the variable is changed, because the pointer from getenv may
        // not stay valid after that.
        if (const char* value = std::getenv(platform::kDataDirVariable)) saved = value;
        // A value from the developer's own environment would add a folder to the lookup and change
        // the results.
        set_data_dir_variable(nullptr);
        for (const auto& d : {bin, share, env}) fs::create_directories(d);
        // Makes the lookup treat the scratch bin folder as the program's directory instead of the
        // one the test binary runs from.
        platform::set_program_dir(bin);
    }
    void TearDown() override {
        platform::set_program_dir({});
        // Puts the variable back as it was, which means removing it if it was not set before.
        set_data_dir_variable(saved ? saved->c_str() : nullptr);
    }
    // The temporary stream is closed at the end of the statement, so the file is complete when
    // put() returns.
    static void put(const fs::path& dir, const std::string& name) { std::ofstream(dir / name) << "data\n"; }
    void use_env_dir() { set_data_dir_variable(env.string().c_str()); }

    // The test's name is part of the folder's name, so tests running at the same time in separate
    // processes do not share files.
    test::ScratchDir scratch{"data-file-" +
                             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())};
    // The paths below are built from the members above them, so this order of declaration has to
    // be kept.
    fs::path root = scratch.path();
    fs::path bin = root / "bin";
    fs::path share = root / "share" / "kivtools";
    fs::path env = root / "env";
    std::optional<std::string> saved;
};

TEST_F(DataFileLookup, TheFirstPlaceHoldingTheFileWins) {
    struct Case {
        const char* name;
        bool beside, in_share, in_env;
        fs::path expected;
    };
    // The cases follow the order of the lookup: bin wins over share, and share over the variable's
    // folder. With no file at all, the path beside the program is still returned.
    const Case cases[] = {
        {"in all three", true, true, true, bin / "x.bin"},
        {"beside the program only", true, false, false, bin / "x.bin"},
        {"in share and the variable's folder", false, true, true, share / "x.bin"},
        {"in the variable's folder only", false, false, true, env / "x.bin"},
        {"nowhere: expected beside the program", false, false, false, bin / "x.bin"},
    };
    use_env_dir();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left; removing a file that does not exist is not an error.
        for (const auto& d : {bin, share, env}) fs::remove(d / "x.bin");
        if (c.beside) put(bin, "x.bin");
        if (c.in_share) put(share, "x.bin");
        if (c.in_env) put(env, "x.bin");
        EXPECT_EQ(platform::find_data_file("x.bin").string(), c.expected.string());
        // The message is empty exactly when some place holds the file. This is how a caller tells
        // the last case from a file really found in bin, since both return the same path.
        EXPECT_EQ(platform::data_file_missing("x.bin").empty(), c.beside || c.in_share || c.in_env);
    }
}

TEST_F(DataFileLookup, TheVariablesFolderIsLookedInOnlyWhenItIsSet) {
    put(env, "x.bin");
    // The file exists in env, but with the variable unset that folder is not searched and the
    // result falls back to bin.
    EXPECT_EQ(platform::find_data_file("x.bin").string(), (bin / "x.bin").string());
    set_data_dir_variable("");
    EXPECT_EQ(platform::find_data_file("x.bin").string(), (bin / "x.bin").string());
    use_env_dir();
    EXPECT_EQ(platform::find_data_file("x.bin").string(), (env / "x.bin").string());
}

TEST_F(DataFileLookup, AFileFoundNowhereIsReportedWithEveryPlaceLookedAt) {
    use_env_dir();
    // The places are listed in search order, and the variable's name follows the folder it
    // supplied.
    EXPECT_EQ(platform::data_file_missing("x.bin"),
              "No x.bin in any of the places looked at: " + (bin / "x.bin").string() + ", " +
                  (share / "x.bin").string() + " or " + (env / "x.bin").string() + " (KIVTOOLS_DATA_DIR)");
    set_data_dir_variable(nullptr);
    // With the variable unset only two places are listed, and the message tells the user how to
    // add a third.
    EXPECT_EQ(platform::data_file_missing("x.bin"),
              "No x.bin in any of the places looked at: " + (bin / "x.bin").string() + " or " +
                  (share / "x.bin").string() +
                  " (KIVTOOLS_DATA_DIR, which would name one more folder, is not set)");
}

// The three kinds of product data file all go through the lookup.
TEST_F(DataFileLookup, EveryProductDataFileIsFoundInShare) {
    // Kept in a named string because the loop below uses its c_str(), which must stay valid while
    // the files are written.
    const std::string table = default_model_cfg_file_name(DefaultModelCfgTable::v1_1);
    // The files are put in share only, so a path function that skipped the lookup and took the
    // program's directory would fail here.
    for (const char* name : {kAlgoParamDefFileName, kFlashBuilderFileName, table.c_str()}) put(share, name);
    EXPECT_EQ(algo_param_def_path().string(), (share / kAlgoParamDefFileName).string());
    EXPECT_EQ(flash_builder_path().string(), (share / kFlashBuilderFileName).string());
    EXPECT_EQ(default_model_cfg_path(DefaultModelCfgTable::v1_1).string(), (share / table).string());
}

}  // namespace
}  // namespace kiv
