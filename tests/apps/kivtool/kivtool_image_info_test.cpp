// kivtool image-info: the built program on generated image files, no module.
#include <gtest/gtest.h>

#include <string>

#include "kivimage/image_builder.hpp"
#include "kivtool_program_run.hpp"

namespace kiv {
namespace {

namespace ib = imagebuild;

// The image files are generated for each test in a scratch folder named after it, so no sample
// firmware is needed.
class KivtoolImageInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        KIV_SKIP_WITHOUT_PROGRAM_RUNS();
        // Without the program the tests are skipped, not failed.
        if (!test::program_built("kivtool")) GTEST_SKIP() << "kivtool not built";
    }
    // The assertion leaves this helper, not the test that calls it: after a failed write the test
    // goes on with the failure recorded.
    void write_image(const std::string& name, const ib::Bytes& bytes) {
        std::string error;
        ASSERT_TRUE(ib::write_file(dir.path() / name, bytes, &error)) << error;
    }
    // A function that returns a value cannot use the ASSERT macros, so a failed build is recorded
    // and the test continues with whatever is in the result. The three versions are boot, normal
    // code and update code, in that order.
    ib::Bytes full_image(std::uint16_t pid) {
        ib::Bytes out;
        std::string error;
        EXPECT_TRUE(ib::build_full_image(
            ib::default_full_image({.pid = pid}, {"1.0.0000.1", "2.5.0101.3", "2.3.1311.2"}), &out, &error));
        return out;
    }
    test::ScratchDir dir{::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

// An image made for another product still verifies: no module is there to match.
TEST_F(KivtoolImageInfoTest, PrintsAVerifiedImageAndSaysTheMatchWasSkipped) {
    write_image("other.bin", full_image(0x3009));
    // The call has neither --sim nor a device option, since image-info works on the file alone.
    auto r = test::run_program(dir, "kivtool", "image-info other.bin");
    EXPECT_EQ(r.status, 0) << r.err;
    // The normal code line stops after the "0x" of its CRC, so this check does not depend on the
    // content of the generated code.
    for (const char* line :
         {"Full image, every region verified against its CRC.\n",
          "  normal code      0x00000000  0x00001000  0x",
          "  header copy      0x0003d000  0x00000044  (repeats the header)\n",
          "Versions: boot 1.0.0000.1, normal code 2.5.0101.3, update code 2.3.1311.2\n", "product 0x3009\n",
          "Module identifier match: skipped, no module is involved.\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST_F(KivtoolImageInfoTest, SpoiledImageFailsWithTheLoadersMessage) {
    ib::Bytes bytes = full_image(0x3008);
    // XOR with 1 flips the lowest bit, so the byte changes whatever it held. The index is 88 +
    // 245760 = 245848.
    bytes[88 + 0x3C000] ^= 1;  // the calibration table
    write_image("spoiled.bin", bytes);
    auto r = test::run_program(dir, "kivtool", "image-info spoiled.bin");
    EXPECT_EQ(r.status, 1);
    // The word must not appear at all: a spoiled image may not be reported as partly verified
    // either.
    EXPECT_EQ(r.out.find("verified"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Fail to check the calibration CRC: 0x"), std::string::npos) << r.err;
    // Every kind was tried; one line says why each refused it, no header dump of each.
    EXPECT_EQ(r.err.find("==============HDR"), std::string::npos) << r.err;
    // The whole text is compared, with the CRC values in it. It therefore relies on the builder
    // giving the same bytes every time, and a change to the default full image changes these
    // numbers too. The last two attempts show the same pair of values because both fail on the
    // normal code.
    EXPECT_EQ(r.err,
              "kivtool: No known kind of image file; tried as full: Fail to check the calibration CRC: "
              "0x83b85eb8 (header) != 0x93ca8590 (calibration); as flash-builder: Fail to check the flash "
              "builder code CRC: 0x3d30c837 (header) != 0xb4f02e60 (normal code); as legacy: Fail to check "
              "the normal code CRC: 0x3d30c837 (header) != 0xb4f02e60 (normal code).\n"
              "The file spoiled.bin is not a valid firmware image.\n");
}

TEST_F(KivtoolImageInfoTest, LegacyAndFlashBuilderKinds) {
    // The middle version string is the normal code one. It differs from its neighbours in the
    // legacy image, so a mixed-up order would be noticed there.
    write_image("legacy.bin", ib::build_legacy_image(ib::default_legacy_image({"1.0", "1.2.0330.4", "1.0"})));
    write_image(
        "kiv_flashbuilder_r6.bin",
        ib::build_flash_builder_file(ib::default_flash_builder_file({"1.0", "6.0.0001.1", "6.0.0001.1"})));
    // With --kind the file is read as the named kind, without the trial of every kind that the
    // spoiled image goes through.
    auto legacy = test::run_program(dir, "kivtool", "image-info --kind legacy legacy.bin");
    EXPECT_EQ(legacy.status, 0) << legacy.err;
    EXPECT_NE(legacy.out.find("normal code 1.2.0330.4"), std::string::npos) << legacy.out;
    auto builder =
        test::run_program(dir, "kivtool", "image-info --kind flash-builder kiv_flashbuilder_r6.bin");
    EXPECT_EQ(builder.status, 0) << builder.err;
    EXPECT_NE(builder.out.find("normal code 6.0.0001.1"), std::string::npos) << builder.out;
}

}  // namespace
}  // namespace kiv
