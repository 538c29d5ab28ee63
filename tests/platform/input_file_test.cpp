// Opening input files: only regular files are opened, nothing blocks, and
// every refusal names the file and says why.
#include "platform/input_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kivtool_program_run.hpp"
#include "posix_fifo.hpp"

namespace kiv::platform {
namespace {

class InputFileTest : public ::testing::Test {
protected:
    test::ScratchDir dir{std::string("input-") +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name()};
    std::filesystem::path at(const char* name) const { return dir.path() / name; }
#if !defined(_WIN32)
    std::filesystem::path fifo() const {
        const auto p = at("pipe");
        EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
        return p;
    }
#endif
};

TEST_F(InputFileTest, RegularFilesAndLinksToThemAreRead) {
    const auto file = dir.write("data.bin", std::string("a\0b\xff", 4));
    std::vector<std::filesystem::path> paths{file};
#if !defined(_WIN32)  // links need a privilege on Windows
    std::filesystem::create_symlink(file, at("link"));
    paths.push_back(at("link"));
#endif
    for (const auto& p : paths) {
        std::string text, error;
        ASSERT_TRUE(read_input_file(p, 4, text, &error)) << error;
        EXPECT_EQ(text, std::string("a\0b\xff", 4));
    }
    std::string text = "kept", error;
    EXPECT_TRUE(read_input_file(dir.write("empty", ""), 0, text, &error)) << error;
    EXPECT_EQ(text, "");
}

TEST_F(InputFileTest, EverythingButARegularFileIsRefusedWithoutBlocking) {
    std::filesystem::create_directory(at("folder"));
    struct Case {
        std::filesystem::path path;
        std::string message;
    };
#if defined(_WIN32)
    // A named pipe with no writer, the null device and the console (reading it
    // would wait for the keyboard) are told by their names, before they are opened.
    const test::TestFifo pipe(dir.path(), "pipe");
    const Case cases[] = {
        {at("missing"), "cannot read " + at("missing").string() + ": No such file or directory"},
        {at("folder"), "cannot read " + at("folder").string() + ": it is a directory"},
        {pipe.path(), "cannot read " + pipe.name() + ": it is a FIFO"},
        {"NUL", "cannot read NUL: it is a device"},
        {"con", "cannot read con: it is a device"},
        {at("Aux.txt"), "cannot read " + at("Aux.txt").string() + ": it is a device"},
        {"", "no file name given"},
    };
#else
    std::filesystem::create_symlink(at("nowhere"), at("dangling"));
    const Case cases[] = {
        {at("missing"), "cannot read " + at("missing").string() + ": No such file or directory"},
        {at("dangling"), "cannot read " + at("dangling").string() + ": No such file or directory"},
        {at("folder"), "cannot read " + at("folder").string() + ": it is a directory"},
        {fifo(), "cannot read " + at("pipe").string() + ": it is a FIFO"},
        {"/dev/null", "cannot read /dev/null: it is a device"},
        {"", "no file name given"},
    };
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error, text = "kept";
        EXPECT_EQ(open_input_file(c.path, &error), nullptr);
        EXPECT_EQ(error, c.message);
        EXPECT_FALSE(read_input_file(c.path, kNoSizeLimit, text, &error));
        EXPECT_EQ(text, "kept");
    }
}

TEST_F(InputFileTest, FilesAboveTheLimitAreRefusedBeforeTheyAreRead) {
    const auto big = at("big.json");
    dir.write("big.json", "");
    std::filesystem::resize_file(big, (std::uint64_t{64} << 20) + 1);  // sparse: nothing is written
    std::string text, error;
    EXPECT_FALSE(read_input_file(big, std::uint64_t{64} << 20, text, &error));
    EXPECT_EQ(error, "cannot read " + big.string() + ": it is larger than 64 MiB");
    EXPECT_TRUE(text.empty());
    // Without a limit the file opens (image files may be large).
    EXPECT_NE(open_input_file(big, &error), nullptr);
}

TEST(FullInputPath, RelativeNamesBecomeAbsoluteAndDeviceNamesStayAsGiven) {
    EXPECT_EQ(full_input_path("image.bin"), std::filesystem::current_path() / "image.bin");
    const std::filesystem::path absolute = std::filesystem::current_path() / "x" / "image.bin";
    EXPECT_EQ(full_input_path(absolute), absolute);
    EXPECT_TRUE(full_input_path("").empty());
#if defined(_WIN32)
    // Made absolute, a pipe's name would lose its prefix and the reader could not refuse it by name.
    for (const char* name : {"\\\\.\\pipe\\kiv", "CON", "nul.txt", "COM3"})
        EXPECT_EQ(full_input_path(name), std::filesystem::path(name)) << name;
#endif
}

TEST(SizeText, Units) {
    EXPECT_EQ(size_text(0), "0 bytes");
    EXPECT_EQ(size_text(1), "1 byte");
    EXPECT_EQ(size_text(1023), "1023 bytes");
    EXPECT_EQ(size_text(1536), "1.5 KiB");
    EXPECT_EQ(size_text(std::uint64_t{64} << 20), "64 MiB");
    EXPECT_EQ(size_text(std::uint64_t{3} << 30), "3 GiB");
}

}  // namespace
}  // namespace kiv::platform
