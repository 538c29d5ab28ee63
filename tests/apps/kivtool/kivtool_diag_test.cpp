// kivtool's device panel and camera image subcommands end to end, on the simulator.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "grey_png_reader.hpp"
#include "kivtool_program_run.hpp"
#include "sim/camera_pattern.hpp"

namespace kiv {
namespace {

using test::GreyPng;
using test::read_grey_png;
using test::run_program;
using Bytes = std::vector<std::uint8_t>;

// The simulator's image of `camera` as grey levels, each line `line_height` rows high.
Bytes expected_pixels(std::uint32_t camera, unsigned line_height) {
    // The bytes come out in PNG order, top row first and left to right, so the result compares
    // directly with the decoded pixels. The repeat loop sits between the line and column loops,
    // which puts the copies of a line directly below each other: 8 image lines at a line height of
    // 3 give 24 rows of 640 bytes.
    Bytes out;
    for (std::size_t y = 0; y < sim::cam_image::height; ++y)
        for (unsigned r = 0; r < line_height; ++r)
            for (std::size_t x = 0; x < sim::cam_image::width; ++x)
                out.push_back(static_cast<std::uint8_t>(
                    sim::pattern_pixel(sim::ImagePattern::scene, camera, x, y) >> 1));
    // The shift above halves a pattern value so that it fits a byte: 300 becomes 150, and 511 is
    // the largest value that still fits.
    return out;
}

// The scratch folder carries the name of the running test, which keeps the files of two tests
// apart. GoogleTest sets the current test before it constructs the fixture, so the member
// initializer can already ask for the name.
class KivtoolDiagTest : public ::testing::Test {
protected:
    // A missing kivtool is a failure here, not a skip. A fatal failure in SetUp also keeps
    // GoogleTest from running the test body.
    void SetUp() override {
        KIV_SKIP_WITHOUT_PROGRAM_RUNS();
        ASSERT_TRUE(test::program_built("kivtool"));
    }
    test::ScratchDir dir{std::string("diag-") +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(KivtoolDiagTest, RawImageWritesBothCamerasAsPng) {
    // No option sets names or line height, so this run pins the defaults: cam_l.png, cam_r.png and
    // three rows for an image line (8 x 3 = 24).
    auto r = run_program(dir, "kivtool", "--sim raw-image");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Get raw image done.\n"
              "Wrote the left camera image (640 x 24) to cam_l.png\n"
              "Wrote the right camera image (640 x 24) to cam_r.png\n");
    // Camera 0 is the left one and camera 1 the right one; the number picks both the file and the
    // expected pattern, so swapped images would fail the comparison.
    for (std::uint32_t camera : {0u, 1u}) {
        GreyPng png;
        std::string why;
        ASSERT_TRUE(
            read_grey_png(test::read_text_file(dir.path() / (camera ? "cam_r.png" : "cam_l.png")), png, &why))
            << why;
        EXPECT_EQ(png.width, 640u);
        EXPECT_EQ(png.height, 24u);
        EXPECT_EQ(png.pixels, expected_pixels(camera, 3)) << "camera " << camera;
        // Each image line is written three times: deflate finds the repeats.
        EXPECT_LT(png.idat_bytes, png.pixels.size() / 2) << "camera " << camera;
    }
}

TEST_F(KivtoolDiagTest, RawImageFileNamesAndLineHeightAreOptions) {
    // A line height of 1 writes the camera lines unrepeated, so the image is 8 rows high instead
    // of 24.
    auto r = run_program(dir, "kivtool", "--sim raw-image --left l.png --right r.png --line-height 1");
    ASSERT_EQ(r.status, 0) << r.err;
    GreyPng png;
    ASSERT_TRUE(read_grey_png(test::read_text_file(dir.path() / "r.png"), png));
    EXPECT_EQ(png.height, 8u);
    EXPECT_EQ(png.pixels, expected_pixels(1, 1));
    // The given name replaces the default one; a second copy under cam_l.png would be an error.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cam_l.png"));
}

TEST_F(KivtoolDiagTest, RawImageRightFailureStillSavesTheLeftImage) {
    // The bad checksum is limited to camera 1, so the left capture succeeds and the right one
    // fails in the same run.
    dir.write("s.json", R"({"devices": [{"camera_image": {"bad_checksum": true, "faulty_camera": 1}}]})");
    auto r = run_program(dir, "kivtool", "--sim=s.json -v raw-image");
    // One lost image is enough for exit status 1, even though the other one was saved.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Fail to get R-cam raw image.\nWrote the left camera image (640 x 24) to cam_l.png\n");
    EXPECT_NE(r.err.find("Checksum error: AP: "), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "cam_l.png"));
    // The failed camera must not leave a file behind, not even an empty one, which could be taken
    // for a capture.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cam_r.png"));
}

TEST_F(KivtoolDiagTest, RawImageThatCannotBeSavedFailsBeforeTheModuleIsAsked) {
    // The directory serves as a target that exists but cannot be written as a file.
    std::filesystem::create_directory(dir.path() / "adir");
    struct Case {
        std::string args;
        std::string error;
    };
    // The cases are a directory as target, a folder that does not exist, and one file spelled in
    // two ways. Each element names its type because a range-for over a braced list has to deduce
    // one common element type.
    for (const auto& c : {
             Case{"--left adir", "No image captured: cannot write adir: it is a directory\n"},
             Case{"--right nodir/r.png",
                  "No image captured: cannot write nodir/r.png: the folder nodir does not exist\n"},
             Case{"--left same.png --right ./same.png",
                  "The left and the right camera image would go into one file: same.png\n"},
         }) {
        auto r = run_program(dir, "kivtool", "--sim raw-image " + c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        // Empty stdout shows that the run stopped before the capture, which would have printed
        // "Get raw image done."
        EXPECT_EQ(r.out, "") << c.args;
        // The specific reason has to come first on stderr; the general hint about the folder may
        // follow anywhere after it.
        EXPECT_TRUE(r.err.starts_with(c.error)) << r.err;
        EXPECT_NE(r.err.find("Check that the folder of the image files exists and is writable."),
                  std::string::npos);
    }
    // The refusal must not write into the directory that was named as a file.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "adir"));
    // In the first two cases one side keeps its default name, cam_r.png or cam_l.png. That side
    // could have been written, so its absence shows that one unusable target stops both images.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cam_l.png"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cam_r.png"));
}

TEST_F(KivtoolDiagTest, RawImageWhoseWriteFailsAfterTheCaptureIsTheCommandsFailure) {
#if defined(_WIN32)
    GTEST_SKIP() << "the file size limit (RLIMIT_FSIZE) is a POSIX facility";
#endif
    // A file size limit lets the output lines through but not an image: the
    // targets pass the check before the capture, the writes fail after it.
    auto r = run_program(dir, "kivtool", "--sim raw-image --line-height 16", 30,
                         "ulimit -f 1 && trap '' XFSZ && ");
    // Ignoring XFSZ is inherited by the program, so a write over the limit returns an error to it.
    // Otherwise the signal would end the process, and neither this status nor the messages below
    // would appear.
    EXPECT_EQ(r.status, 1);
    // The capture itself succeeded, so its line is printed, but no "Wrote" line may follow.
    EXPECT_EQ(r.out, "Get raw image done.\n");
    // Both failures are reported, left before right: the first failed save does not keep the
    // second from being tried.
    EXPECT_TRUE(r.err.starts_with("The left camera image was not saved: ")) << r.err;
    EXPECT_NE(r.err.find("\nThe right camera image was not saved: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Check that the folder of the image files exists and is writable."),
              std::string::npos);
    // Whatever lies in the folder besides the captured output of the run is a leftover, be it a
    // cut-off image or a temporary file under another name.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_TRUE(entry.path().filename() == "stdout.txt" || entry.path().filename() == "stderr.txt")
            << "left behind: " << entry.path();
}

TEST_F(KivtoolDiagTest, RawImageReplacesThroughALinkAndKeepsTheFileMode) {
#if defined(_WIN32)
    GTEST_SKIP() << "symbolic links need a privilege on Windows, and file modes are POSIX";
#endif
    dir.write("target.png", "old");
    // The mode is 0640. A file created anew under the common umask 022 would get 0644, so a
    // replacement that forgets the old mode shows up below.
    std::filesystem::permissions(dir.path() / "target.png", std::filesystem::perms::owner_read |
                                                                std::filesystem::perms::owner_write |
                                                                std::filesystem::perms::group_read);
    // The link text is relative and resolves against the folder of the link, where target.png
    // lies.
    std::filesystem::create_symlink("target.png", dir.path() / "cam_l.png");
    auto r = run_program(dir, "kivtool", "--sim raw-image");
    ASSERT_EQ(r.status, 0) << r.err;
    // Renaming a new file onto cam_l.png would replace the link itself and leave target.png with
    // its old content. The link must survive and the image must arrive behind it.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "cam_l.png"));
    GreyPng png;
    ASSERT_TRUE(read_grey_png(test::read_text_file(dir.path() / "target.png"), png));
    EXPECT_EQ(png.pixels, expected_pixels(0, 3));
    EXPECT_EQ(std::filesystem::status(dir.path() / "target.png").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
}

TEST_F(KivtoolDiagTest, VersionShowsTypeAndStrings) {
    // Just the normal code version is set in the scenario; the boot and update strings expected
    // below come from the simulator's defaults.
    dir.write("s.json", R"({"devices": [{"product": "0x3003", "versions": {"normal": "2.2.1103.0"}}]})");
    auto r = run_program(dir, "kivtool", "--sim=s.json version");
    EXPECT_EQ(r.status, 0) << r.err;
    // For this product the type line reads "Error!", yet the command succeeds and still prints the
    // version strings.
    EXPECT_EQ(r.out,
              "type: Error!\n"
              "Get version string done.\n"
              "boot: 1.0.0000.1\n"
              "normal: 2.2.1103.0\n"
              "update: 2.3.1204.1\n");
}

TEST_F(KivtoolDiagTest, HeaderShowsTheModeBitAndTheFiveRegions) {
    auto r = run_program(dir, "kivtool", "--sim header");
    ASSERT_EQ(r.status, 0) << r.err;
    // The update code is the first region listed, so it is checked together with the opening
    // lines. The other four are searched with a leading newline, which makes sure that each starts
    // a line of its own.
    EXPECT_TRUE(r.out.starts_with("Get fw header done.\nMode bit: 0 (normal code starts)\nUpdate code "))
        << r.out;
    for (const char* region :
         {"\nNormal code ", "\nCalibration ", "\nVersion string ", "\nModel configuration "})
        EXPECT_NE(r.out.find(region), std::string::npos) << region << r.out;
    EXPECT_NE(r.out.find("offset 0x00024000  length 0x00008000  CRC 0x"), std::string::npos) << r.out;
}

TEST_F(KivtoolDiagTest, I2cTestResultAndSuspendWritesReachTheModule) {
    // A result other than zero makes the command fail, and the value is printed in hex without a
    // prefix: 0x1f appears as 1f. This run has no state file, so it leaves nothing behind for the
    // runs below.
    dir.write("s.json", R"({"devices": [{"product": "0x3002", "i2c_test_result": "0x1f"}]})");
    auto r = run_program(dir, "kivtool", "--sim=s.json i2c-test");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Fail to test I2C path fail, result=1f.\n");

    // The first run builds the module from the scenario and saves it to state.json. The second
    // names the state file alone and so continues with the same module, which is what lets the
    // write counter add up over both.
    r = run_program(dir, "kivtool", "--sim=s.json --sim-state state.json suspend");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Enter Suspend mode.\n");
    r = run_program(dir, "kivtool", "--sim-state state.json resume");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Leave Suspend mode.\n");
    // Six suspend writes and three wake writes, kept in the saved module.
    const std::string state = test::read_text_file(dir.path() / "state.json");
    EXPECT_NE(state.find(R"("camera_reg_writes_received": 9)"), std::string::npos) << state.substr(0, 2000);
}

}  // namespace
}  // namespace kiv
