/*
 * Builds legacy image files in memory, loads them with load_fw_image_legacy and compares the
 * filled image and the captured log with the parts the file was made from. The failure tests
 * damage the built bytes instead, so the offsets they use rest on the file's layout: a 68-byte
 * header, an optional gap, the normal code, the calibration and the version record at the very
 * end. The backend is checked to stay untouched, because loading must work from the file alone.
 */
#include "fwupdate/legacy_image.hpp"

#include <gtest/gtest.h>

#include "codec/bytes.hpp"
#include "codec/crc32.hpp"
#include "image_test_support.hpp"
#include "kivimage/image_builder.hpp"

namespace kiv {
namespace {

namespace ib = imagebuild;
using Bytes = ib::Bytes;

class LegacyImageTest : public ::testing::Test {
protected:
    // The source exists only during this call, so what the tests read from image afterwards must
    // not depend on it.
    bool load(const Bytes& file) {
        MemoryImageSource source(file);
        return load_fw_image_legacy(source, &image);
    }

    test::LogCapture log;
    test::NoModuleBackend backend;
    ib::LegacyImage parts = ib::default_legacy_image({"1.0.0000.1", "1.2.0330.4", "1.0.0101.1"}, 0x800);
    fw_image_legacy image;
};

TEST_F(LegacyImageTest, ReadsCodeAndRecordAfterTheGapAndTheCalibration) {
    parts.normal_code_offset = 0x30;
    const Bytes file = ib::build_legacy_image(parts);
    ASSERT_TRUE(load(file)) << log.text();

    EXPECT_EQ(image.normal_code, parts.normal_code);
    EXPECT_TRUE(std::equal(parts.ver_str.begin(), parts.ver_str.end(), image.ver_str.bytes.begin()));
    EXPECT_EQ(image.ver_str.text(ver_which::normal), "1.2.0330.4");

    char expected[2048];
    // The whole log is compared, so the \r\n endings and the zeros printed for absent parts count
    // too. The version string length 0xb8 is the 184 bytes whose CRC is taken below.
    std::snprintf(
        expected, sizeof expected,
        "==============HDR=============\r\n"
        "normal code ofs:       0x%08x\r\nnormal code length:    0x%08x\r\nnormal code crc:       0x%08x\r\n"
        "update code ofs:       0x00000000\r\nupdate code length:    0x00000000\r\n"
        "update code crc:       0x00000000\r\n"
        "version string ofs:    0x00000000\r\nversion string length: 0x000000b8\r\n"
        "version string crc:    0x%08x\r\n"
        "model config ofs:      0x00000000\r\nmodel config length:   0x00000000\r\n"
        "model config crc:      0x00000000\r\n"
        "calibration ofs:       0x00000000\r\ncalibration length:    0x00000100\r\n"
        "calibration crc:       0x%08x\r\n"
        "==============================\r\n",
        0x30u, 0x800u, calc_crc32(parts.normal_code.data(), 0x800), calc_crc32(parts.ver_str.data(), 184),
        calc_crc32(parts.calibration.data(), 0x100));
    EXPECT_EQ(log.text(), expected);
    EXPECT_FALSE(backend.touched());
}

TEST_F(LegacyImageTest, EachShortOrEmptyPartEndsTheLoadWithItsMessage) {
    const Bytes file = ib::build_legacy_image(parts);
    struct Case {
        const char* name;
        Bytes file;
        const char* ending;
    };
    Bytes empty_code = file;
    // The header keeps the length of the normal code at byte 24, little endian.
    codec::put_u32le(empty_code, 24, 0);
    Bytes long_code = file;
    // Asks for one byte too many: 0x800 + 0x100 + 184 = 2488 bytes follow the header, and 2489
    // (0x9b9) from position 68 (0x44) would end at 2557 in a file of 2556 (0x9fc).
    codec::put_u32le(long_code, 24, 0x801 + 0x100 + 184);
    const std::vector<Case> cases = {
        {"no header", Bytes(file.begin(), file.begin() + 67), "\nFail to read the firmware header.\n"},
        {"empty code", empty_code, "==============================\r\n\nFail to allocate the code buffer.\n"},
        {"code past the end", long_code,
         "==============================\r\n\nThe normal code region lies beyond the end of the file: "
         "0x000009b9 "
         "bytes at file position 0x00000044, the file holds 0x000009fc bytes.\n"},
        {"record cut short", Bytes(file.begin(), file.end() - 1),
         "==============================\r\n\nFail to read the version string.\n"},
    };
    for (const Case& c : cases) {
        log.clear();
        EXPECT_FALSE(load(c.file)) << c.name;
        EXPECT_TRUE(log.text().ends_with(c.ending)) << c.name << ":\n" << log.text();
        // In the last case the code itself was intact, so a failure that comes after the code must
        // still leave none of it in the image.
        EXPECT_TRUE(image.normal_code.empty()) << c.name;
    }
    EXPECT_FALSE(backend.touched());
}

TEST_F(LegacyImageTest, CodeThatDoesNotMatchTheHeadersCrcIsRefused) {
    Bytes file = ib::build_legacy_image(parts);
    // Flips one bit in byte 5 of the code, while the header keeps the CRC of the intact code. The
    // message gives the header's value first, hence parts.normal_code before spoiled below.
    file[68 + 5] ^= 0x01;
    EXPECT_FALSE(load(file));
    Bytes spoiled = parts.normal_code;
    spoiled[5] ^= 0x01;
    char ending[128];
    std::snprintf(ending, sizeof ending,
                  "\nFail to check the normal code CRC: 0x%08x (header) != 0x%08x (normal code)\n",
                  calc_crc32(parts.normal_code.data(), 0x800), calc_crc32(spoiled.data(), 0x800));
    EXPECT_TRUE(log.text().ends_with(ending)) << log.text();
    EXPECT_TRUE(image.normal_code.empty());
    EXPECT_FALSE(backend.touched());
}

TEST_F(LegacyImageTest, ReleaseGivesTheCodeBack) {
    ASSERT_TRUE(load(ib::build_legacy_image(parts)));
    release_fw_image(&image);
    EXPECT_TRUE(image.normal_code.empty());
}

}  // namespace
}  // namespace kiv
