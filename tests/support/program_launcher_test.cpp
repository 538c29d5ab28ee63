// The end-to-end tests' launcher for Windows: the shell words the tests write
// become a command line the programs split back into the same arguments.
#include "program_launcher.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiv {
namespace {

TEST(ProgramLauncher, ShellWordsSplitAsAShellSplitsThem) {
    struct Case {
        std::string text;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"", {}},
        {"  --sim   raw-image\t--left l.png ", {"--sim", "raw-image", "--left", "l.png"}},
        {"--sim-state 'my state.json' list", {"--sim-state", "my state.json", "list"}},
        {R"(a"b c"d e\ f)", {"ab cd", "e f"}},
        {R"("x\"y\\z\q" '\n')", {R"(x"y\z\q)", R"(\n)"}},
        {"A=b C='d e' ", {"A=b", "C=d e"}},
        {"''", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> words{"stale"};
        ASSERT_TRUE(test::split_shell_words(c.text, words));
        EXPECT_EQ(words, c.words);
    }
    std::vector<std::string> words;
    // Windows paths as a test takes them from a program's output.
    ASSERT_TRUE(test::split_shell_words(R"(set --raw backups\a.bin "C:\my dir\")", words, false));
    EXPECT_EQ(words, (std::vector<std::string>{"set", "--raw", R"(backups\a.bin)", R"(C:\my dir\)"}));
    EXPECT_FALSE(test::split_shell_words("'open", words));
    EXPECT_FALSE(test::split_shell_words("\"open", words));
}

TEST(ProgramLauncher, WindowsCommandLinesQuoteOnlyWhatNeedsIt) {
    struct Case {
        std::vector<std::string> words;
        std::string line;
    };
    const Case cases[] = {
        {{R"(C:\kiv\bin\kivtool.exe)", "--sim", "reset"}, R"(C:\kiv\bin\kivtool.exe --sim reset)"},
        {{"a b", ""}, R"("a b" "")"},
        {{R"(say "hi")"}, R"("say \"hi\"")"},
        // Backslashes are doubled only before a quote, the closing one included.
        {{R"(C:\my dir\)", R"(a\\"b)", R"(x\y)"}, R"("C:\my dir\\" "a\\\\\"b" x\y)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(test::windows_command_line(c.words), c.line);
    }
}

}  // namespace
}  // namespace kiv
