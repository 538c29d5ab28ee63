// The words of the commands the programs propose: a name pasted back into the
// system's shell is that name, and nothing in it runs.
#include "shell_word.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "kivtool_program_run.hpp"

namespace kiv::app {
namespace {

struct Case {
    std::string word;
    std::string quoted;
};

TEST(ShellWord, PlainNamesStayAndEveryOtherIsQuotedWhole) {
#if defined(_WIN32)
    // PowerShell's single quotes: every quote mark inside doubled, the typographic ones too.
    const Case cases[] = {
        {"state.json", "state.json"},
        {"C:\\bench\\backups\\1209-3008_cali_v10_20261215-224614-2.bin",
         "C:\\bench\\backups\\1209-3008_cali_v10_20261215-224614-2.bin"},
        {"my state.json", "'my state.json'"},
        {"a;b\\x.bin", "'a;b\\x.bin'"},
        {"$(Remove-Item x).bin", "'$(Remove-Item x).bin'"},
        {"`whoami`.bin", "'`whoami`.bin'"},
        {"it's.bin", "'it''s.bin'"},
        {"it\xE2\x80\x99s.bin", "'it\xE2\x80\x99\xE2\x80\x99s.bin'"},
        {"a&b|c.bin", "'a&b|c.bin'"},
        {"@list", "'@list'"},
        {"a,b", "'a,b'"},
        {"", "''"},
    };
#else
    // A POSIX shell's single quotes: a quote inside ends them, comes escaped and they begin again.
    const Case cases[] = {
        {"state.json", "state.json"},
        {"/bench/backups/1209-3008_cali_v10_20261215-224614-2.bin",
         "/bench/backups/1209-3008_cali_v10_20261215-224614-2.bin"},
        {"sim:1", "sim:1"},
        {"my state.json", "'my state.json'"},
        {"a;b/x.bin", "'a;b/x.bin'"},
        {"$(touch pwned).bin", "'$(touch pwned).bin'"},
        {"`touch pwned`.bin", "'`touch pwned`.bin'"},
        {"it's.bin", "'it'\\''s.bin'"},
        {"\"q\".bin", "'\"q\".bin'"},
        {"a&b|c>d.bin", "'a&b|c>d.bin'"},
        {"~/x.bin", "'~/x.bin'"},
        {"=ls", "'=ls'"},  // zsh would put a command's path there
        {"back\\slash", "'back\\slash'"},
        {"caf\xC3\xA9.bin", "'caf\xC3\xA9.bin'"},
        {"", "''"},
    };
#endif
    for (const auto& c : cases) EXPECT_EQ(shell_word(c.word), c.quoted) << c.word;
}

#if !defined(_WIN32)
TEST(ShellWord, APastedWordIsTheNameAndRunsNothing) {
    test::ScratchDir dir("shell-word");
    const std::string names[] = {
        "a;b c",
        "$(touch pwned)",
        "`touch pwned`",
        "it's \"q\"",
        "a & touch pwned",
        "x\ny",
        "'$HOME'\\",
        "*",
        "~",
        "=ls",
        "-n",
        "",
    };
    for (const std::string& name : names) {
        const std::string script = "cd '" + dir.path().string() + "' && printf '%s' " + shell_word(name);
        std::FILE* shell = ::popen(script.c_str(), "r");
        ASSERT_NE(shell, nullptr);
        std::string got;
        char buffer[256];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, shell)) > 0;) got.append(buffer, n);
        EXPECT_EQ(::pclose(shell), 0) << name;
        EXPECT_EQ(got, name);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}
#endif

}  // namespace
}  // namespace kiv::app
