// File names are UTF-8 inside the program: folders and files whose names are
// not ASCII are written, read, locked and named in messages as they are.
#include "platform/path_text.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "kivtool_program_run.hpp"
#include "platform/file_lock.hpp"
#include "platform/input_file.hpp"
#include "platform/output_file.hpp"
#include "platform/profile_file.hpp"

namespace kiv::platform {
namespace {

// German, Chinese, and a character outside the Basic Multilingual Plane
// (a surrogate pair in UTF-16).
const char* const kNames[] = {"M\xc3\xbcnchen", "\xe6\xb8\xac\xe8\xa9\xa6", "bench \xf0\x9f\x99\x82"};

// The parameter is one file name in UTF-8, and each test runs once for each entry of kNames.
class NonAsciiNames : public ::testing::TestWithParam<const char*> {
protected:
    static std::string test_name() {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The name ends in "/0", "/1" or "/2" here, as no name generator is given. The slash
        // becomes a dash, so the scratch folder stays one plain level and only what lies below it
        // is non-ASCII.
        for (char& c : name)
            if (c == '/') c = '-';
        return name;
    }
    test::ScratchDir scratch{"path-text-" + test_name()};
    // Only builds the path; a test that needs the folder creates it itself.
    std::filesystem::path folder() const { return scratch.path() / utf8_path(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Names, NonAsciiNames, ::testing::ValuesIn(kNames));

TEST_P(NonAsciiNames, TextAndPathConvertBothWays) {
    const std::string name = GetParam();
    EXPECT_EQ(path_text(utf8_path(name)), name);
    // Splitting must work on whole path elements: a non-ASCII folder in the middle must not
    // disturb the file name taken after it.
    EXPECT_EQ(path_text(utf8_path("a/" + name + "/b.ini").filename()), "b.ini");
    EXPECT_EQ(path_text(utf8_path(name + "/b.ini").parent_path()), name);
}

TEST_P(NonAsciiNames, FilesAreWrittenReadAndLockedInTheFolder) {
    const std::string name = GetParam();
    ASSERT_TRUE(std::filesystem::create_directory(folder()));
    std::set<std::string> listed;
    // The name is read back from the file system, so a folder created under a garbled name would
    // show here even if later opens garbled it the same way.
    for (const auto& e : std::filesystem::directory_iterator(scratch.path()))
        listed.insert(path_text(e.path().filename()));
    EXPECT_EQ(listed, (std::set<std::string>{name}));

    const auto file = folder() / utf8_path(name + ".bin");
    const std::string bytes("\x00\x01\xff\r\n", 5);
    std::string error;
    ASSERT_TRUE(write_output_file(file, bytes, &error)) << error;
    ASSERT_TRUE(write_output_file(file, bytes + "x", &error)) << error;  // the replace
    std::string read;
    ASSERT_TRUE(read_input_file(file, 100, read, &error)) << error;
    EXPECT_EQ(read, bytes + "x");

    ProfileFile profile(folder() / "settings.ini");
    EXPECT_TRUE(profile.write("Bench", "Name", name));
    // A second object reads the value, so it comes from the file and not from the first object's
    // memory.
    EXPECT_EQ(ProfileFile(folder() / "settings.ini").read_string("Bench", "Name", ""), name);

    EXPECT_NE(FileLock::acquire(folder() / "state.lock", 0, &error), nullptr) << error;
}

TEST_P(NonAsciiNames, MessagesNameTheFileInUtf8) {
    // The folder is not created in this test, so the read and the write below both fail.
    const auto missing = folder() / "missing.bin";
    std::string read, error;
    EXPECT_FALSE(read_input_file(missing, 100, read, &error));
    EXPECT_EQ(error, "cannot read " + path_text(missing) + ": No such file or directory");
    EXPECT_NE(error.find(GetParam()), std::string::npos);
    EXPECT_FALSE(write_output_file(missing, "x", &error));
    // Only the name is checked here, as the writer's reason for a missing folder differs from the
    // reader's.
    EXPECT_NE(error.find(GetParam()), std::string::npos) << error;
}

}  // namespace
}  // namespace kiv::platform
