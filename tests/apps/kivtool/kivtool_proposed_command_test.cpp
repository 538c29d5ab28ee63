// The restore kivtool proposes after a Set that failed once it wrote: pasted
// into the shell as it is printed, it writes the backup back, whatever the
// folder of the files is called, and runs nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "full_image_file.hpp"
#include "kivtool_program_run.hpp"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// One word for the test's own command lines, which are POSIX shell words everywhere.
std::string posix_word(const std::string& text) {
    std::string word = "'";
    for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

class KivtoolProposedCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        KIV_SKIP_WITHOUT_PROGRAM_RUNS();
        if (!test::program_built("kivtool")) GTEST_SKIP() << "kivtool not built";
    }
    test::ProgramRun kivtool(const std::string& args) { return test::run_program(dir, "kivtool", args, 60); }
    // The module's checks pass again: the fault stays in the state file otherwise.
    void clear_faults() {
        auto state = nlohmann::json::parse(test::read_text_file(dir.path() / "state.json"));
        state["devices"][0]["faults"]["fail_checks"] = nlohmann::json::array();
        dir.write("state.json", state.dump());
    }

    test::ScratchDir dir{std::string("kivtool-proposed-") +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(KivtoolProposedCommandTest, TheRestoreAfterAFailedSetRunsAsPastedWhateverTheFolderHolds) {
    // Names a shell would split, chain, substitute or run; on Windows no single quote,
    // which the test's launcher (not PowerShell) reads in the POSIX way.
#if defined(_WIN32)
    const std::string folder = "a;b $(echo x) `echo y` & (c)";
#else
    const std::string folder = "it's a;b $(touch pwned) `touch tick` & \"c\"";
#endif
    fs::create_directory(dir.path() / folder);
    struct Case {
        const char* faults;
        std::string get, set, read_back;
    };
    const Case cases[] = {
        {R"({"devices": [{"faults": {"fail_checks": ["calibration"]}}]})", "cali get", "cali set",
         "cali get --raw now.bin"},
        {R"({"devices": [{"model_config_version": "0x113", "faults": {"fail_checks": ["model_config"]}}]})",
         "model-config get", "model-config set", "model-config get --raw now.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        fs::remove(dir.path() / "state.json");
        dir.write("faulty.json", c.faults);
        const std::string file = posix_word(folder + "/f.txt");
        ASSERT_EQ(kivtool("--sim=faulty.json --sim-state state.json " + c.get + " " + file).status, 0);
        ASSERT_EQ(kivtool("--sim-state state.json " + c.read_back).status, 0);
        const std::string before = test::read_text_file(dir.path() / "now.bin");

        auto set = kivtool("--sim-state state.json --json " + c.set + " " + file);
        ASSERT_EQ(set.status, 1) << set.out << set.err;
        const auto doc = nlohmann::json::parse(set.out);
        const std::string next = doc["left_in"]["next"];
        // The line said on stderr is the one --json names.
        EXPECT_NE(set.err.find(next), std::string::npos) << set.err;
        EXPECT_NE(doc["left_in"]["text"].get<std::string>().find(next), std::string::npos);
        ASSERT_EQ(next.rfind("kivtool ", 0), 0u) << next;

        clear_faults();
        auto restore = kivtool(next.substr(8));
        EXPECT_EQ(restore.status, 0) << next << "\n" << restore.out << restore.err;
        ASSERT_EQ(kivtool("--sim-state state.json " + c.read_back).status, 0);
        EXPECT_TRUE(test::read_text_file(dir.path() / "now.bin") == before)
            << "the module's record as it was";
    }
    for (const char* made : {"pwned", "tick", "x", "y", "c"})
        EXPECT_FALSE(fs::exists(dir.path() / made)) << made;
}

TEST_F(KivtoolProposedCommandTest, TheUpdateToRepeatNamesTheImageAsOneWord) {
#if defined(_WIN32)
    const std::string folder = "a;b $(echo x) & (c)";
#else
    const std::string folder = "it's a;b $(touch pwned) & \"c\"";
#endif
    fs::create_directory(dir.path() / folder);
    test::write_full_image(dir, folder + "/image.bin", 0x3008, "2.5.0101.3");
    dir.write("failing.json",
              R"({"virtual_time": true, "devices": [{"faults": {"fail_checks": ["code"]}}]})");
    auto update = kivtool("--sim=failing.json --sim-state state.json --json fw-update normal " +
                          posix_word(folder + "/image.bin"));
    ASSERT_EQ(update.status, 1) << update.out << update.err;
    const std::string next = nlohmann::json::parse(update.out)["left_in"]["next"];
    ASSERT_EQ(next.rfind("kivtool ", 0), 0u) << next;
    clear_faults();
    auto again = kivtool(next.substr(8));
    EXPECT_EQ(again.status, 0) << next << "\n" << again.out << again.err;
    EXPECT_EQ(again.out, "Update kiv firmware done.\n");
    for (const char* made : {"pwned", "x", "c"}) EXPECT_FALSE(fs::exists(dir.path() / made)) << made;
}

}  // namespace
}  // namespace kiv
