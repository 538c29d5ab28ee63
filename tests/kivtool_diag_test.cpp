// kivtool's device panel and camera image subcommands end to end, on the simulator.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kivtool_program_run.hpp"
#include "sim/camera_pattern.hpp"

namespace kiv {
namespace {

using test::run_program;
using Bytes = std::vector<std::uint8_t>;

// Reads a big-endian number, the byte order of PNG: 00 00 02 80 gives 640. Each char goes through
// uint8_t first, so a byte above 0x7F is not sign-extended into the higher bits, and at() throws
// if the text is too short.
std::uint32_t be32(const std::string& b, std::size_t at) {
    auto u = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<std::uint8_t>(b.at(at + i)));
    };
    return u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3);
}

struct GreyPng {
    std::uint32_t width = 0, height = 0;
    Bytes pixels;  // line by line
};

// Reads what kivtool writes: an 8-bit grey PNG whose zlib stream holds stored
// blocks only, each line behind filter byte 0.
bool read_grey_png(const std::string& file, GreyPng& out) {
    // Eight bytes of signature; the chunks start right behind them.
    if (file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
    std::string zlib;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, hence 12 + n per step.
    // The data of several IDAT chunks is joined, because the zlib stream may be split anywhere
    // between them.
    for (std::size_t pos = 8; pos + 12 <= file.size();) {
        const std::uint32_t n = be32(file, pos);
        const std::string type = file.substr(pos + 4, 4);
        const std::string data = file.substr(pos + 8, n);
        if (type == "IHDR") {
            out.width = be32(data, 0);
            out.height = be32(data, 4);
            // Bit depth 8, then colour type, compression, filter and interlace all 0. The explicit
            // count keeps the zero bytes in the string.
            if (data.substr(8, 5) != std::string("\x08\x00\x00\x00\x00", 5)) return false;
        }
        if (type == "IDAT") zlib += data;
        pos += 12 + n;
    }
    std::string raw;
    // Skips the 2-byte zlib header. A stored block has a byte whose lowest bit marks the last
    // block, a little-endian length and that length's complement, 5 bytes in all, followed by the
    // data. Leaving at the last block keeps the trailing checksum out of the pixels.
    for (std::size_t pos = 2; pos + 5 <= zlib.size();) {
        const bool last = zlib[pos] & 1;
        const std::size_t len =
            static_cast<std::uint8_t>(zlib[pos + 1]) | static_cast<std::uint8_t>(zlib[pos + 2]) << 8;
        raw += zlib.substr(pos + 5, len);
        pos += 5 + len;
        if (last) break;
    }
    // Each line is one filter byte plus width pixels: a 640 x 24 image needs 24 * 641 = 15384
    // bytes. This check also keeps the indexing below in range.
    if (raw.size() != std::size_t{out.height} * (out.width + 1)) return false;
    for (std::uint32_t y = 0; y < out.height; ++y) {
        if (raw[y * (out.width + 1)] != 0) return false;
        for (std::uint32_t x = 0; x < out.width; ++x)
            out.pixels.push_back(static_cast<std::uint8_t>(raw[y * (out.width + 1) + 1 + x]));
    }
    return true;
}

// The simulator's image of `camera` as grey levels, each line `line_height` rows high.
Bytes expected_pixels(std::uint32_t camera, unsigned line_height) {
    // The row loop sits between the line and pixel loops, so a whole line is repeated, not single
    // pixels: 8 lines at height 3 give 24 rows. Halving the simulator's pixel value gives the grey
    // level the program writes.
    Bytes out;
    for (std::size_t y = 0; y < sim::cam_image::height; ++y)
        for (unsigned r = 0; r < line_height; ++r)
            for (std::size_t x = 0; x < sim::cam_image::width; ++x)
                out.push_back(static_cast<std::uint8_t>(
                    sim::pattern_pixel(sim::ImagePattern::scene, camera, x, y) >> 1));
    return out;
}

// Gives each test its own folder, in which kivtool runs and leaves its images. A missing kivtool
// fails these tests, whereas the calibration tests skip.
class KivtoolDiagTest : public ::testing::Test {
protected:
    void SetUp() override {
        KIV_SKIP_WITHOUT_PROGRAM_RUNS();
        ASSERT_TRUE(test::program_built("kivtool"));
    }
    test::ScratchDir dir{std::string("diag-") +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(KivtoolDiagTest, RawImageWritesBothCamerasAsPng) {
    auto r = run_program(dir, "kivtool", "--sim raw-image");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Get raw image done.\n"
              "Wrote the left camera image (640 x 24) to cam_l.png\n"
              "Wrote the right camera image (640 x 24) to cam_r.png\n");
    for (std::uint32_t camera : {0u, 1u}) {
        GreyPng png;
        ASSERT_TRUE(
            read_grey_png(test::read_text_file(dir.path() / (camera ? "cam_r.png" : "cam_l.png")), png));
        EXPECT_EQ(png.width, 640u);
        EXPECT_EQ(png.height, 24u);
        // Without --line-height each camera line is drawn 3 rows high.
        EXPECT_EQ(png.pixels, expected_pixels(camera, 3)) << "camera " << camera;
    }
}

TEST_F(KivtoolDiagTest, RawImageFileNamesAndLineHeightAreOptions) {
    auto r = run_program(dir, "kivtool", "--sim raw-image --left l.png --right r.png --line-height 1");
    ASSERT_EQ(r.status, 0) << r.err;
    GreyPng png;
    ASSERT_TRUE(read_grey_png(test::read_text_file(dir.path() / "r.png"), png));
    EXPECT_EQ(png.height, 8u);
    EXPECT_EQ(png.pixels, expected_pixels(1, 1));
    // The given names replace the defaults; no second copy is written under the old name.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cam_l.png"));
}

// Camera 1 is the right one. Its checksum failure makes the run fail, but the left image, already
// read, is kept and no file appears for the right one.
TEST_F(KivtoolDiagTest, RawImageRightFailureStillSavesTheLeftImage) {
    dir.write("s.json", R"({"devices": [{"camera_image": {"bad_checksum": true, "faulty_camera": 1}}]})");
    auto r = run_program(dir, "kivtool", "--sim=s.json raw-image");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Fail to get R-cam raw image.\nWrote the left camera image (640 x 24) to cam_l.png\n");
    EXPECT_NE(r.err.find("Checksum error: AP: "), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "cam_l.png"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cam_r.png"));
}

TEST_F(KivtoolDiagTest, RawImageThatCannotBeSavedFailsBeforeTheModuleIsAsked) {
    std::filesystem::create_directory(dir.path() / "adir");
    struct Case {
        std::string args;
        std::string error;
    };
    // The last case writes one file in two ways, so the names must be compared as paths and not as
    // text. Where a single name is bad, the other side still has its usable default, and that file
    // must not appear either.
    for (const auto& c : {
             Case{"--left adir", "No image captured: cannot write adir: it is a directory\n"},
             Case{"--right nodir/r.png", "No image captured: cannot write nodir/r.png: the folder nodir does not exist\n"},
             Case{"--left same.png --right ./same.png",
                  "The left and the right camera image would go into one file: same.png\n"},
         }) {
        auto r = run_program(dir, "kivtool", "--sim raw-image " + c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        // No outcome line at all: the output files are checked before any capture.
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_TRUE(r.err.starts_with(c.error)) << r.err;
        EXPECT_NE(r.err.find("Check that the folder of the image files exists and is writable."), std::string::npos);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "adir"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cam_l.png"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cam_r.png"));
}

// A program that renamed a new file over cam_l.png would replace the link and could lose the mode.
// The data has to arrive in target.png, with its permissions still 0640.
TEST_F(KivtoolDiagTest, RawImageReplacesThroughALinkAndKeepsTheFileMode) {
    dir.write("target.png", "old");
    std::filesystem::permissions(dir.path() / "target.png", std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_write |
                                                              std::filesystem::perms::group_read);
    // The relative target is resolved from the link's own folder, so it means the target.png
    // written above.
    std::filesystem::create_symlink("target.png", dir.path() / "cam_l.png");
    auto r = run_program(dir, "kivtool", "--sim raw-image");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "cam_l.png"));
    GreyPng png;
    ASSERT_TRUE(read_grey_png(test::read_text_file(dir.path() / "target.png"), png));
    EXPECT_EQ(png.pixels, expected_pixels(0, 3));
    EXPECT_EQ(std::filesystem::status(dir.path() / "target.png").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
}

// An unknown product gives "type: Error!", but the version strings are still read and the command
// succeeds.
TEST_F(KivtoolDiagTest, VersionShowsTypeAndStrings) {
    dir.write("s.json", R"({"devices": [{"product": "0x3003", "versions": {"normal": "2.2.1103.0"}}]})");
    auto r = run_program(dir, "kivtool", "--sim=s.json version");
    EXPECT_EQ(r.status, 0) << r.err;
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
    // The update code line is part of this prefix and the loop below looks for the other four
    // regions.
    EXPECT_TRUE(r.out.starts_with("Get fw header done.\nMode bit: 0 (normal code starts)\nUpdate code "))
        << r.out;
    for (const char* region :
         {"\nNormal code ", "\nCalibration ", "\nVersion string ", "\nModel configuration "})
        EXPECT_NE(r.out.find(region), std::string::npos) << region << r.out;
    EXPECT_NE(r.out.find("offset 0x00024000  length 0x00008000  CRC 0x"), std::string::npos) << r.out;
}

TEST_F(KivtoolDiagTest, I2cTestResultAndSuspendWritesReachTheModule) {
    dir.write("s.json", R"({"devices": [{"product": "0x3002", "i2c_test_result": "0x1f"}]})");
    auto r = run_program(dir, "kivtool", "--sim=s.json i2c-test");
    EXPECT_EQ(r.status, 1);
    // The result byte 0x1f is printed in hex without a prefix, and a result like this one makes
    // the command fail.
    EXPECT_EQ(r.out, "Fail to test I2C path fail, result=1f.\n");

    // The scenario sets up the module here and state.json keeps it; resume then needs nothing but
    // the state file. The i2c-test run above had no state file, so it adds nothing to the count.
    r = run_program(dir, "kivtool", "--sim=s.json --sim-state state.json suspend");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Enter Suspend mode.\n");
    r = run_program(dir, "kivtool", "--sim-state state.json resume");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Leave Suspend mode.\n");
    // Six suspend writes and three wake writes, kept in the saved module.
    const std::string state = test::read_text_file(dir.path() / "state.json");
    // 6 + 3 = 9 is reached only if the second process continues the count saved by the first.
    EXPECT_NE(state.find(R"("camera_reg_writes_received": 9)"), std::string::npos) << state.substr(0, 2000);
}

}  // namespace
}  // namespace kiv
