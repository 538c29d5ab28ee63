// The programs' arguments as UTF-8: on Windows from the UTF-16 command line,
// elsewhere argv as it is.
#include "platform/utf8_args.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/path_text.hpp"

namespace kiv::platform {
namespace {

TEST(Utf8Args, GiveAnArgvEndedByANullThatLivesWithTheObject) {
    std::string program = "kivtool", option = "--log",
                value =
                    "Pr\xc3\xbc"
                    "fung-\xe6\xa0\xa1\xe5\x87\x86/run.log";
    char* argv[] = {program.data(), option.data(), value.data(), nullptr};
    Utf8Args args(3, argv);
    ASSERT_GE(args.argc(), 1);
    EXPECT_EQ(args.argv()[args.argc()], nullptr);
#if defined(_WIN32)
    // The process's own command line, whatever argv says: this test program.
    EXPECT_TRUE(path_text(utf8_path(args.argv()[0]).filename()).starts_with("kiv_tests"));
#else
    EXPECT_EQ(std::vector<std::string>(args.argv(), args.argv() + args.argc()),
              (std::vector<std::string>{program, option, value}));
#endif
}

#if defined(_WIN32)
TEST(Utf8Args, WindowsCommandLinesAreSplitIntoUtf8Arguments) {
    const struct {
        const wchar_t* line;
        std::vector<std::string> args;
    } cases[] = {
        {L"kivtool.exe --log \"C:\\Pr\u00fcfung-\u6821\u51c6\\run.log\" cali get",
         {"kivtool.exe", "--log",
          "C:\\Pr\xc3\xbc"
          "fung-\xe6\xa0\xa1\xe5\x87\x86\\run.log",
          "cali", "get"}},
        // Outside the Basic Multilingual Plane: a surrogate pair in UTF-16.
        {L"kivimage.exe full \"D:\\bench \U0001F642\\image.bin\"",
         {"kivimage.exe", "full", "D:\\bench \xf0\x9f\x99\x82\\image.bin"}},
        {L"kivtool.exe --sim-state=\u6821\u51c6.json reset",
         {"kivtool.exe", "--sim-state=\xe6\xa0\xa1\xe5\x87\x86.json", "reset"}},
        {L"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_command_line(c.line), c.args) << c.args.size();
}
#endif

}  // namespace
}  // namespace kiv::platform
