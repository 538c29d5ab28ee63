// kivtool's bash completion, as the build makes it from the program's command
// table (`kivtool --bash-completion`): loaded into bash and asked what it
// completes, the way bash asks it (the words before the cursor, "--name=VALUE"
// split at the "=").
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kivtool_program_run.hpp"

namespace kiv {
namespace {

std::string shell_word(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class KivtoolCompletion : public ::testing::Test {
protected:
    void SetUp() override {
        KIV_SKIP_WITHOUT_PROGRAM_RUNS();
#ifdef _WIN32
        GTEST_SKIP()
            << "bash completion belongs to the Linux package; the Windows build has no bash to load it";
#endif
        if (!test::program_built("kivtool")) GTEST_SKIP() << "kivtool not built";
        const test::ProgramRun r = test::run_program(dir, "kivtool", "--bash-completion");
        ASSERT_EQ(r.status, 0) << r.err;
        dir.write("kivtool.bash", r.out);
        // What file names complete to.
        dir.write("a.json", "{}");
        dir.write("b.bin", "");
    }
    // The completions of each line (the words up to the cursor, the last the
    // word being completed), sorted and joined by spaces; one entry per line.
    std::vector<std::string> completions(const std::vector<std::vector<std::string>>& lines) {
        std::string script =
            "source ./kivtool.bash || exit 3\n"
            "complete -p kivtool >/dev/null || exit 4\n"
            "c() { COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); COMPREPLY=(); _kivtool;"
            " printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort | paste -sd ' ' -; }\n";
        for (const auto& words : lines) {
            script += "c";
            for (const auto& w : words) script += " " + shell_word(w);
            script += "\n";
        }
        dir.write("driver.sh", script);
        const test::ProgramRun r = test::run_script(
            "cd '" + dir.path().string() + "' && bash driver.sh >out.txt 2>err.txt; echo $? >status.txt",
            dir.path() / "out.txt", dir.path() / "err.txt", dir.path() / "status.txt");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::vector<std::string> out;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    test::ScratchDir dir{std::string("completion-") +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(KivtoolCompletion, CompletesCommandsOptionsAndTheirValues) {
    struct Case {
        std::vector<std::string> words;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"kivtool", ""},
         "cali fw-update header help i2c-test image-info list mode model-config raw-image reset resume "
         "suspend "
         "version"},
        {{"kivtool", "mo"}, "mode model-config"},
        {{"kivtool", "model-config", ""}, "bin2txt diff get set"},
        {{"kivtool", "-v", "cali", ""}, "diff get set"},
        // A global option's value is a file; after it the commands again.
        {{"kivtool", "--sim-state", "a"}, "a.json"},
        {{"kivtool", "--sim-state", "a.json", "re"}, "reset resume"},
        {{"kivtool", "--sim", "=", "b"}, "b.bin"},
        {{"kivtool", "--js"}, "--json"},
        // Set checks give their choices, as the next word and after "=".
        {{"kivtool", "image-info", "--kind", ""}, "flash-builder full legacy"},
        {{"kivtool", "image-info", "--kind", "=", "l"}, "legacy"},
        {{"kivtool", "mode", ""}, "normal update"},
        {{"kivtool", "fw-update", ""}, "builder normal"},
        {{"kivtool", "fw-update", "builder", "a"}, "a.json"},
        {{"kivtool", "--device", "/dev/x", "model-config", "get", "--"}, "--help --raw --show"},
        {{"kivtool", "cali", "set", "--raw", "b"}, "b.bin"},
        // Numbers complete to nothing; a command with only options offers them.
        {{"kivtool", "reset", "--pid", ""}, ""},
        {{"kivtool", "raw-image", "--line-height", "3", ""}, "--help --left --line-height --right -h"},
        {{"kivtool", "version", "-"}, "--help -h"},
        {{"kivtool", "no-such-command", ""}, ""},
    };
    std::vector<std::vector<std::string>> lines;
    for (const auto& c : cases) lines.push_back(c.words);
    const std::vector<std::string> got = completions(lines);
    ASSERT_EQ(got.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::string line;
        for (const auto& w : cases[i].words) line += (line.empty() ? "" : " ") + shell_word(w);
        EXPECT_EQ(got[i], cases[i].expected) << line;
    }
}

// The hidden option is no command of its own: it is not listed, nor completed.
TEST_F(KivtoolCompletion, TheScriptOptionIsHidden) {
    const test::ProgramRun help = test::run_program(dir, "kivtool", "--help");
    EXPECT_EQ(help.out.find("--bash-completion"), std::string::npos) << help.out;
    EXPECT_EQ(completions({{"kivtool", "--b"}}), std::vector<std::string>{""});
}

}  // namespace
}  // namespace kiv
