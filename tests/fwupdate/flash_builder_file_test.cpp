/*
 * Loads flash builder files from memory and from a program directory, and checks the resulting
 * image and the exact log text. Files are built from a parts description, then used whole or with
 * one spot spoiled. The in-memory cases cover the header, the CRCs and the region bounds; the
 * directory cases cover how the file is found and opened. A backend that notes contact shows that
 * loading needs no module.
 */
#include "fwupdate/flash_builder_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "codec/bytes.hpp"
#include "codec/crc32.hpp"
#include "image_test_support.hpp"
#include "kivimage/image_builder.hpp"
#include "platform/program_dir.hpp"
#include "posix_fifo.hpp"

namespace kiv {
namespace {

namespace ib = imagebuild;
using Bytes = ib::Bytes;

// Holds the log, the parts and one image that all loads of a test write into. Tests may change the
// parts before building a file from them.
class FlashBuilderFileTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The program directory is process-wide, so it is reset before the directory it names is
        // deleted. Tests that load from memory leave `dir` empty and have nothing to delete.
        platform::set_program_dir({});
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    bool load(const Bytes& file) {
        MemoryImageSource source(file);
        return load_flash_builder_file(source, image.get());
    }
    // A program directory of the test's own, holding `file` under the flash builder's name when given.
    void program_dir_with(const Bytes* file) {
        // Named after the running test, so that tests run side by side in separate processes don't
        // share a directory.
        dir = std::filesystem::temp_directory_path() /
              ("kiv_fb_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir);
        platform::set_program_dir(dir);
        std::string error;
        // With a null pointer the directory exists but holds no flash builder, which is the case
        // of a missing file.
        if (file) {
            ASSERT_TRUE(ib::write_file((dir / kFlashBuilderFileName).string(), *file, &error)) << error;
        }
    }

    test::LogCapture log;
    test::NoModuleBackend backend;
    ib::FlashBuilderFile parts =
        ib::default_flash_builder_file({"1.0.0000.1", "6.0.0001.1", "6.0.0001.1"}, 0x600);
    std::unique_ptr<fw_image> image = std::make_unique<fw_image>();
    std::filesystem::path dir;
};

TEST_F(FlashBuilderFileTest, LoadsCodeAndVersionStringPastTheSkippedCalibration) {
    // Moves the code away from offset 0 and adds 0x40 calibration bytes, so a loader that ignored
    // either would take the wrong bytes as code.
    parts.code_offset = 0x10;
    parts.calibration = ib::pattern_bytes(0x40, 9);
    ASSERT_TRUE(load(ib::build_flash_builder_file(parts))) << log.text();

    EXPECT_EQ(image->normal_code, parts.code);
    EXPECT_TRUE(std::equal(ib::kFlashBuilderMarker.begin(), ib::kFlashBuilderMarker.end(),
                           image->normal_code.begin()));
    EXPECT_EQ(image->ver_str.text(ver_which::normal), "6.0.0001.1");
    EXPECT_EQ(image->default_model_cfg, DefaultModelCfgTable::none);

    // The CRC is computed from the code, so the whole log can be compared exactly, which also
    // rules out extra lines.
    char expected[512];
    std::snprintf(expected, sizeof expected,
                  "==============HDR=============\r\nnormal code ofs:       0x00000010\r\n"
                  "normal code length:    0x00000600\r\nnormal code crc:       0x%08x\r\n"
                  "==============================\r\n",
                  calc_crc32(parts.code.data(), 0x600));
    EXPECT_EQ(log.text(), expected);
    EXPECT_FALSE(backend.touched());
}

TEST_F(FlashBuilderFileTest, SpoiledOrOversizedPartsAreRefused) {
    const Bytes good = ib::build_flash_builder_file(parts);
    // The header takes 68 bytes and the code 0x600, so the version string starts at 1604, the
    // 0x00000644 of the message below. Its 0x16c bytes end the file at 0x7b0; one byte less gives
    // the 0x7af reported there.
    const std::size_t code_at = 68, ver_at = 68 + 0x600;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> spoil;
        std::string ending;
    };
    // The two CRC cases leave `ending` blank because their text depends on computed values, filled
    // in by the loop.
    const std::vector<Case> cases = {
        {"code", [&](Bytes& f) { f[code_at + 100] ^= 1; }, ""},
        {"version string", [&](Bytes& f) { f[ver_at + 130] ^= 1; }, ""},
        {"version string too long", [](Bytes& f) { codec::put_u32le(f, 48, 365); },
         "\r\nThe version string region is too long: 0x0000016d bytes (at most 0x0000016c).\r\n"},
        {"version string past the end", [](Bytes& f) { f.pop_back(); },
         "\r\nThe version string region lies beyond the end of the file: 0x0000016c bytes at file position "
         "0x00000644, the file holds 0x000007af bytes.\r\n"},
        {"empty code", [](Bytes& f) { codec::put_u32le(f, 24, 0); },
         "\r\nFail to allocate the code buffer.\r\n"},
    };
    for (const Case& c : cases) {
        // Each case spoils a fresh copy, so faults don't add up and `good` still yields the CRCs
        // that the header holds.
        Bytes file = good;
        c.spoil(file);
        std::string ending = c.ending;
        char buf[256];
        if (c.name == std::string("code")) {
            std::snprintf(
                buf, sizeof buf,
                "\r\nFail to check the flash builder code CRC: 0x%08x (header) != 0x%08x (normal code)\r\n",
                calc_crc32(good.data() + code_at, 0x600), calc_crc32(file.data() + code_at, 0x600));
            ending = buf;
        } else if (c.name == std::string("version string")) {
            std::snprintf(
                buf, sizeof buf,
                "\r\nFail to check the version string CRC: 0x%08x (header) != 0x%08x (version string)\r\n",
                calc_crc32(good.data() + ver_at, 364), calc_crc32(file.data() + ver_at, 364));
            ending = buf;
        }
        log.clear();
        EXPECT_FALSE(load(file)) << c.name;
        // The closing rule of the header block comes right before the error, so each fault is
        // reported after the header has been printed, and nothing follows it.
        EXPECT_TRUE(log.text().ends_with("==============================\r\n" + ending)) << c.name << ":\n"
                                                                                         << log.text();
        // A refused file must not leave its code behind in the image, not even when the fault lies
        // in the version string after it.
        EXPECT_TRUE(image->normal_code.empty()) << c.name;
    }
}

TEST_F(FlashBuilderFileTest, FoundBesideTheProgram) {
    const Bytes file = ib::build_flash_builder_file(parts);
    program_dir_with(&file);
    ASSERT_TRUE(load_flash_builder(image.get())) << log.text();
    const std::string path = (dir / kFlashBuilderFileName).string();
    EXPECT_TRUE(log.text().starts_with("Open the flash builder binary file [" + path + "].\r\n"));
    EXPECT_EQ(image->normal_code, parts.code);
}

TEST_F(FlashBuilderFileTest, MissingFileFailsWithItsFullPath) {
    program_dir_with(nullptr);
    EXPECT_FALSE(load_flash_builder(image.get()));
    // The opening line shows the path as it was put together, while the error lines show it made
    // absolute.
    const std::string path = (dir / kFlashBuilderFileName).string();
    const std::string full = std::filesystem::absolute(path).string();
    EXPECT_TRUE(
        log.text().starts_with("Open the flash builder binary file [" + path +
                               "].\r\n\r\nFail to open the file [" + full + "]\r\ncannot read " + full +
                               ": No such file or directory.\r\nNo kiv_flashbuilder_r6.bin in any of the "
                               "places looked at: " +
                               path + " or "))
        << log.text();
    EXPECT_FALSE(backend.touched());
}

// Opening a FIFO for reading normally waits for a writer, so a loader that simply opened the path
// would hang here.
TEST_F(FlashBuilderFileTest, AFifoInItsPlaceIsRefusedWithoutBlocking) {
    program_dir_with(nullptr);
    const auto path = dir / kFlashBuilderFileName;
    KIV_MAKE_FIFO_OR_SKIP(path);
    EXPECT_FALSE(load_flash_builder(image.get()));
    // The log has to end with the FIFO message; the list of places looked at, which a missing file
    // brings, must not follow.
    EXPECT_TRUE(log.text().ends_with("\r\nFail to open the file [" + path.string() + "]\r\ncannot read " +
                                     path.string() + ": it is a FIFO.\r\n"))
        << log.text();
}

}  // namespace
}  // namespace kiv
