/*
 * Builds whole firmware images in memory, spoils chosen bytes or header fields, and checks that
 * the loader either returns the exact regions or stops with the exact log text. A test shapes the
 * fixture's parts, turns them into file bytes with build(), may patch those bytes, and hands them
 * to load(), which fills the shared image. The log collects across loads, so tests with several
 * cases clear it before each one. The backend stands in for a module, so that tests can check that
 * loading a file never reaches for one.
 */
#include "fwupdate/image_file.hpp"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "codec/bytes.hpp"
#include "codec/crc32.hpp"
#include "fwupdate/image_region.hpp"
#include "hid/transport.hpp"
#include "image_test_support.hpp"
#include "kivimage/image_builder.hpp"
#include "log/log.hpp"

namespace kiv {
namespace {

namespace ib = imagebuild;
using Bytes = ib::Bytes;

// The format is parameter 1 and its values start at parameter 2, which is what the macro is told.
std::string format(const char* fmt, ...) KIV_PRINTF_FORMAT(1, 2);
std::string format(const char* fmt, ...) {
    // vsnprintf cuts longer text off at 4095 characters, so an expectation that outgrows the
    // buffer fails its comparison instead of writing past the end.
    char buf[4096];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

// The range is not checked: from + len must stay within b.
std::uint32_t crc_of(const Bytes& b, std::size_t from, std::size_t len) {
    return calc_crc32(b.data() + from, static_cast<std::uint32_t>(len));
}

// The product that load() gives as the module's unless told otherwise; the default image names the
// same one.
constexpr std::uint16_t kProduct = 0x3008;

// Every test gets fresh default parts and an empty image, so changes to either do not carry over
// from one test to the next.
class ImageFileTest : public ::testing::Test {
protected:
    // A failed build is reported but does not end the test; the caller then goes on with whatever
    // is in out.
    Bytes build() {
        Bytes out;
        std::string error;
        EXPECT_TRUE(ib::build_full_image(parts, &out, &error)) << error;
        return out;
    }
    // Repeated calls in a test load into the same image, so a later load also has to cope with
    // what an earlier one left there.
    bool load(const Bytes& file, std::uint16_t pid = kProduct) {
        MemoryImageSource source(file);
        return load_fw_image(kModuleVendorId, pid, source, image.get());
    }
    // File offset of a region at flash address `address`.
    static std::size_t at(std::uint32_t address) { return kImageRegionBase + address; }
    // Covers the four regions that have a buffer of their own. The header copy, version string and
    // model configuration go into areas of limited size inside the image and are not looked at.
    bool holds_no_buffer() const {
        return image->normal_code.empty() && image->update_code.empty() && image->boot_loader.empty() &&
               image->calibration.empty();
    }

    test::LogCapture log;
    test::NoModuleBackend backend;
    // The second string is the normal code's version, the one ver_which::normal gives back after a
    // load.
    ib::FullImage parts = ib::default_full_image({}, {"1.0.0000.1", "2.4.0101.7", "2.3.1311.2"});
    std::unique_ptr<fw_image> image = std::make_unique<fw_image>();
};

TEST_F(ImageFileTest, ValidImageLoadsEveryRegionAndPrintsBothHeaders) {
    const Bytes file = build();
    ASSERT_TRUE(load(file)) << log.text();

    EXPECT_EQ(image->normal_code, parts.normal_code.bytes);
    EXPECT_EQ(image->update_code, parts.update_code.bytes);
    EXPECT_EQ(image->boot_loader, parts.boot_loader.bytes);
    EXPECT_EQ(image->calibration, parts.calibration.bytes);
    // Compares only as many bytes as the region has; the area is larger, and what lies behind the
    // region is not checked.
    EXPECT_TRUE(std::equal(parts.model_config.bytes.begin(), parts.model_config.bytes.end(),
                           image->model_cfg_area.begin()));
    // The header is the first 68 bytes of the file, and the copy kept in flash must be the same
    // bytes.
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + 68, image->hdr_copy.begin()));
    EXPECT_TRUE(std::equal(parts.version_string.bytes.begin(), parts.version_string.bytes.end(),
                           image->ver_str.bytes.begin()));
    EXPECT_EQ(image->ver_str.text(ver_which::normal), "2.4.0101.7");
    EXPECT_EQ(image->default_model_cfg, DefaultModelCfgTable::none);
    EXPECT_EQ(image->extra_hdr,
              (kiv_fw_extra_hdr{0x3D000, 68, 0x20000, 0x400, crc_of(parts.boot_loader.bytes, 0, 0x400)}));

    // The values go in groups of offset, length and CRC, one group per region in header order, and
    // then the fields of the extra header.
    const std::string expected =
        format(
            "==============HDR=============\r\n"
            "normal code ofs:       0x%08x\r\nnormal code length:    0x%08x\r\nnormal code crc:       "
            "0x%08x\r\n"
            "update code ofs:       0x%08x\r\nupdate code length:    0x%08x\r\nupdate code crc:       "
            "0x%08x\r\n"
            "version string ofs:    0x%08x\r\nversion string length: 0x%08x\r\nversion string crc:    "
            "0x%08x\r\n"
            "model config ofs:      0x%08x\r\nmodel config length:   0x%08x\r\nmodel config crc:      "
            "0x%08x\r\n"
            "calibration ofs:       0x%08x\r\ncalibration length:    0x%08x\r\ncalibration crc:       "
            "0x%08x\r\n",
            0u, 0x1000u, crc_of(parts.normal_code.bytes, 0, 0x1000), 0x24000u, 0x1000u,
            crc_of(parts.update_code.bytes, 0, 0x1000), 0x3E000u, 364u,
            crc_of(parts.version_string.bytes, 0, 364), 0x3F000u, 0x1000u,
            crc_of(parts.model_config.bytes, 0, 0x1000), 0x3C000u, 0x200u,
            crc_of(parts.calibration.bytes, 0, 0x200)) +
        format(
            "===========Extra HDR===========\r\n"
            "fw header ofs:         0x%08x\r\nfw header length:      0x%08x\r\nbootloader ofs:        "
            "0x%08x\r\n"
            "bootloader length:     0x%08x\r\nbootloader crc:        0x%08x\r\n"
            "===============================\r\n",
            0x3D000u, 68u, 0x20000u, 0x400u, crc_of(parts.boot_loader.bytes, 0, 0x400));
    // Compares the whole log, so a load that succeeds prints the two headers and nothing else.
    EXPECT_EQ(log.text(), expected);
    EXPECT_FALSE(backend.touched());

    // Releasing must empty the buffers that the checks above found filled.
    release_fw_image(image.get());
    EXPECT_TRUE(holds_no_buffer());
}

TEST_F(ImageFileTest, ShortFileFailsBeforeAnythingIsPrinted) {
    const Bytes file = build();
    struct Case {
        std::size_t size;
        const char* message;
    };
    // The header takes 68 bytes and the extra header the next 20, so 67 and 87 are each one byte
    // short, while 68 has a full first header and nothing of the second.
    for (auto c : {Case{0, "\r\nFail to read the firmware header.\r\n"},
                   Case{67, "\r\nFail to read the firmware header.\r\n"},
                   Case{68, "\r\nFail to read the extra header.\r\n"},
                   Case{87, "\r\nFail to read the extra header.\r\n"}}) {
        log.clear();
        EXPECT_FALSE(load(Bytes(file.begin(), file.begin() + c.size))) << c.size;
        // Exact equality also shows that a header which was read in full, as with 68 and 87 bytes,
        // is not printed when the extra header is missing.
        EXPECT_EQ(log.text(), c.message) << c.size;
    }
    EXPECT_FALSE(backend.touched());
}

// Each row is checked in turn: with every region spoiled, the failures come
// out one by one, in the row order, as each spoiled region is repaired.
TEST_F(ImageFileTest, RegionsAreVerifiedInRowOrderWithBothCrcsInTheMessage) {
    // Kept unspoiled, both for the CRCs that the header carries and for the repairs in the loop.
    const Bytes good = build();
    Bytes file = good;
    struct Row {
        std::size_t from, len;  // the spoiled region in the file
        std::uint32_t header_crc;
        const char* format;
    };
    // The rows stand in the order of the loader's checks, not in flash order: the boot loader at
    // 0x20000 comes after the update code at 0x24000. The header copy has no CRC of its own, hence
    // the 0.
    const std::vector<Row> rows = {
        {at(0), 0x1000, crc_of(good, at(0), 0x1000),
         "\r\nFail to check the normal code CRC: 0x%08x (header) != 0x%08x (normal code)\r\n"},
        {at(0x24000), 0x1000, crc_of(good, at(0x24000), 0x1000),
         "\r\nFail to check the update code CRC: 0x%08x (header) != 0x%08x (update code)\r\n"},
        {at(0x20000), 0x400, crc_of(good, at(0x20000), 0x400),
         "\r\nFail to check the boot loader code CRC: 0x%08x (header) != 0x%08x ( boot loader)\r\n"},
        {at(0x3D000), 68, 0, "Fial to check the FW header.\r\n"},
        {at(0x3E000), 364, crc_of(good, at(0x3E000), 364),
         "\r\nFail to check the version string CRC: 0x%08x (header) != 0x%08x (version string)\r\n"},
        {at(0x3F000), 0x1000, crc_of(good, at(0x3F000), 0x1000),
         "\r\nFail to check the model config CRC: 0x%08x (header) != 0x%08x (model config)\r\n"},
        {at(0x3C000), 0x200, crc_of(good, at(0x3C000), 0x200),
         "\r\nFail to check the calibration CRC: 0x%08x (header) != 0x%08x (calibration)\r\n"},
    };
    // The shortest region is the 68-byte header copy, so offset 20 lies inside every one of them.
    for (const Row& r : rows) file[r.from + 20] ^= 0x5A;  // past the model configuration's identifiers

    // In round i the rows before i are repaired and all from i on are still spoiled. The load must
    // name row i, which proves both the order and that it stops at the first failure.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        log.clear();
        // The identifier match sits between the model configuration and the calibration.
        if (i == 6) {
            // The calibration is still spoiled at this point, yet the wrong product is what gets
            // reported, so the match comes before the calibration check.
            EXPECT_FALSE(load(file, 0x3009));
            EXPECT_TRUE(log.text().ends_with(
                "===============================\r\nFailed to compare vid/pid with file\r\n"));
            log.clear();
        }
        EXPECT_FALSE(load(file)) << "row " << i + 1;
        // The header copy's message takes no values; printf-style functions ignore surplus
        // arguments, so that row needs no special case.
        const std::string expected = format(r.format, r.header_crc, crc_of(file, r.from, r.len));
        // Starting at the closing line of the header print makes sure that no other message came
        // before the expected one.
        EXPECT_TRUE(log.text().ends_with("===============================\r\n" + expected))
            << "row " << i + 1 << ":\n"
            << log.text().substr(log.text().size() - std::min<std::size_t>(200, log.text().size()));
        // Regions that passed before the failing one were already loaded, and their buffers must
        // be given up again.
        EXPECT_TRUE(holds_no_buffer()) << "row " << i + 1;
        std::copy(good.begin() + r.from, good.begin() + r.from + r.len, file.begin() + r.from);
    }
    // With every row repaired the file is the good one again, so no failure above came from
    // anything but the spoiled bytes.
    EXPECT_TRUE(load(file));
    EXPECT_FALSE(backend.touched());
}

TEST_F(ImageFileTest, HeaderCopyMustRepeatTheHeaderEvenWhenAllCrcsMatch) {
    parts.header_copy_length = 0x100;  // the bytes after the first 68 are not compared
    Bytes file = build();
    // Byte 0x80 is 128, inside the 0x100-byte copy but behind the 68 bytes that are compared.
    file[at(0x3D000) + 0x80] ^= 1;
    EXPECT_TRUE(load(file)) << log.text();

    // Byte 67 is the last one compared. The earlier change is still in the file, but it has just
    // been shown to do no harm.
    file[at(0x3D000) + 67] ^= 1;
    log.clear();
    EXPECT_FALSE(load(file));
    EXPECT_TRUE(log.text().ends_with("===============================\r\nFial to check the FW header.\r\n"));
}

TEST_F(ImageFileTest, ModelConfigIdentifiersAreFoundByRecordVersion) {
    struct Case {
        std::uint16_t version;
        std::uint16_t vid, pid;  // as the image names them
        std::uint16_t module_pid;
        const char* failure;  // null: loads
    };
    const std::uint16_t v = kModuleVendorId;
    // Versions 0x101, 0x102, 0x103 and 0x112 are accepted, while 0x100 and 0x113 are refused even
    // though their identifiers match. Two rows change one identifier each, the product or the
    // vendor, to show that both are compared.
    for (auto c : {Case{0x101, v, kProduct, kProduct, nullptr}, Case{0x112, v, kProduct, kProduct, nullptr},
                   Case{0x102, v, kProduct, kProduct, nullptr}, Case{0x103, v, kProduct, kProduct, nullptr},
                   Case{0x102, v, 0x3009, kProduct, "Failed to compare vid/pid with file\r\n"},
                   Case{0x101, 0x093A, kProduct, kProduct, "Failed to compare vid/pid with file\r\n"},
                   Case{0x113, v, kProduct, kProduct, "Failed to check model_cfg version from file\r\n"},
                   Case{0x100, v, kProduct, kProduct, "Failed to check model_cfg version from file\r\n"}}) {
        // The image is built anew from the record, so its CRC is right and only the version or the
        // identifiers can make the load fail.
        parts.model_config.bytes = ib::model_cfg_record(c.version, c.vid, c.pid, 0x1000);
        log.clear();
        const bool loaded = load(build(), c.module_pid);
        EXPECT_EQ(loaded, c.failure == nullptr) << std::hex << c.version << " " << c.pid;
        if (c.failure) {
            EXPECT_TRUE(log.text().ends_with(c.failure)) << std::hex << c.version << " " << c.pid;
        }
        // The calibration, after the match, is only read for a matching image.
        EXPECT_EQ(image->calibration.empty(), c.failure != nullptr);
    }
}

TEST_F(ImageFileTest, LoadWithoutModuleSkipsOnlyTheIdentifierMatch) {
    // These identifiers do not match the ones the other tests load with, so a match would refuse
    // the image.
    parts.model_config.bytes = ib::model_cfg_record(0x102, 0x1234, 0x5678, 0x1000);
    const Bytes file = build();
    MemoryImageSource src(file);
    EXPECT_TRUE(load_fw_image_without_module(src, image.get())) << log.text();

    // An unknown record version is still refused when there is no module to compare with.
    parts.model_config.bytes = ib::model_cfg_record(0x113, 0x1234, 0x5678, 0x1000);
    const Bytes bad = build();
    MemoryImageSource bad_src(bad);
    EXPECT_FALSE(load_fw_image_without_module(bad_src, image.get()));
    EXPECT_TRUE(log.text().ends_with("Failed to check model_cfg version from file\r\n"));
}

// Regions the areas cannot hold, regions outside the file and positions past
// 32 bits are refused before a buffer is taken for them.
TEST_F(ImageFileTest, RegionsOutsideTheirAreaOrTheFileAreRefused) {
    // A change in shape goes through the builder, so headers and CRCs agree with it; a change in
    // patch leaves the rest of the file as it was. Either may be null and is then skipped.
    struct Case {
        const char* name;
        std::function<void(ib::FullImage&)> shape;  // before the build
        std::function<void(Bytes&)> patch;          // after it
        std::string message;
    };
    // The sizes need more than 32 bits. 0xFFFFFFFF bytes take 4210753 reports of 1020 bytes, which
    // is 0x1000002fc, and 0xFFFFFFF0 + 0x400 would wrap round to 0x3F0 and look like a valid end.
    // In the last case the model configuration is the final region of the file, so dropping one
    // byte leaves 0xFFF of its 0x1000.
    const std::vector<Case> cases = {
        {"header copy too long",
         [](ib::FullImage& p) {
             // At its usual address 0x3D000 a copy this long would also run into the version
             // string at 0x3E000, so it is moved to 0x50000.
             p.header_copy_length = 0x4001;
             p.header_copy_address = 0x50000;
         },
         nullptr, "\r\nThe header copy region is too long: 0x00004001 bytes (at most 0x00004000).\r\n"},
        {"version string too long", [](ib::FullImage& p) { p.version_string.bytes.resize(365); }, nullptr,
         "\r\nThe version string region is too long: 0x0000016d bytes (at most 0x0000016c).\r\n"},
        {"model config too long",
         [](ib::FullImage& p) {
             p.model_config.bytes.resize(0x8001);
             p.calibration.address = 0x50000;
         },
         nullptr, "\r\nThe model config region is too long: 0x00008001 bytes (at most 0x00008000).\r\n"},
        // Lengths and addresses no flash has room for are refused before the file's size matters.
        {"normal code length of 4 GiB", nullptr, [](Bytes& f) { codec::put_u32le(f, 24, 0xFFFFFFFF); },
         "\r\nThe normal code region (0xffffffff bytes at flash address 0x00000000, 0x1000002fc bytes in "
         "whole 1020-byte reports) does not fit below the flash layout window at 0x00020000: there is room "
         "for 0x00020000 bytes there.\r\n"},
        {"boot loader offset past 32 bits", nullptr, [](Bytes& f) { codec::put_u32le(f, 76, 0xFFFFFFF0); },
         "\r\nThe boot loader region at flash address 0xfffffff0 (0x00000400 bytes) runs past the end of the "
         "flash layout window at 0x00080000.\r\n"},
        {"model config one byte short of its end", nullptr, [](Bytes& f) { f.pop_back(); },
         format(
             "\r\nThe model config region lies beyond the end of the file: 0x00001000 bytes at file position "
             "0x%08zx, the file holds 0x%08zx bytes.\r\n",
             std::size_t{kImageRegionBase + 0x3F000}, std::size_t{kImageRegionBase + 0x3F000 + 0xFFF})},
    };
    // The shapes edit parts in place, so each case starts again from this copy.
    const ib::FullImage original = parts;
    for (const Case& c : cases) {
        parts = original;
        if (c.shape) c.shape(parts);
        Bytes file = build();
        if (c.patch) c.patch(file);
        log.clear();
        EXPECT_FALSE(load(file)) << c.name;
        EXPECT_TRUE(log.text().ends_with("===============================\r\n" + c.message))
            << c.name << ":\n"
            << log.text();
        // The refusal must leave no region buffer behind.
        EXPECT_TRUE(holds_no_buffer()) << c.name;
    }
    EXPECT_FALSE(backend.touched());
}

// Takes exactly the largest lengths, 0x4000 and 0x8000, where the cases one byte longer are
// refused. The model configuration ends at 0x48000 and the header copy at 0x54000, so the moved
// regions stay apart from each other and inside the flash.
TEST_F(ImageFileTest, AreaSizedRegionsAtTheirLimitLoad) {
    parts.header_copy_length = 0x4000;
    parts.header_copy_address = 0x50000;
    parts.model_config.bytes = ib::model_cfg_record(0x103, kModuleVendorId, kProduct, 0x8000);
    parts.model_config.address = 0x40000;
    EXPECT_TRUE(load(build())) << log.text();
}

TEST_F(ImageFileTest, EmptyRegionFailsItsAllocationOrItsRead) {
    struct Case {
        std::size_t length_field;  // file offset of the descriptor's length
        const char* ending;
    };
    // A zero length stops the normal code, update code and boot loader at their allocation. The
    // version string, whose length is at 48, has a fixed area and no allocation, so it gets as far
    // as the read.
    for (auto c : {Case{24, "\r\nFail to allocate the code buffer.\r\n"},
                   Case{12, "\r\nFail to allocate the update code buffer.\r\n"},
                   Case{80, "\r\nFail to allocate the update code buffer.\r\n"},
                   Case{48, "\r\nFail to read the code.\r\nFailed to read buffer from file\r\n"}}) {
        Bytes file = build();
        codec::put_u32le(file, c.length_field, 0);
        // The version string comes after the header comparison, so without the same change in the
        // copy that case would stop there. Field 80 belongs to the extra header; here it lands
        // behind the 68 compared bytes and changes nothing.
        codec::put_u32le(file, at(0x3D000) + c.length_field, 0);  // the header copy follows the header
        log.clear();
        EXPECT_FALSE(load(file));
        EXPECT_TRUE(log.text().ends_with(c.ending)) << c.length_field << ":\n" << log.text();
    }
}

// A source whose seeks or reads fail on demand.
class FailingSource final : public ImageSource {
public:
    explicit FailingSource(const Bytes& bytes) : inner_(bytes) {}
    // The default of -1 equals no position in these files, so every seek goes through until a test
    // sets it.
    int fail_seek_to = -1;  // position whose seek fails
    // A refused seek does not reach inner_, so the read position stays where it was.
    bool seek(std::uint64_t position) override {
        return static_cast<std::int64_t>(position) != fail_seek_to && inner_.seek(position);
    }
    // Skipping, reading and asking for the size are passed on unchanged; only seek() can be made
    // to fail.
    bool skip(std::uint64_t count) override { return inner_.skip(count); }
    std::size_t read(std::uint8_t* out, std::size_t len) override { return inner_.read(out, len); }
    bool size(std::uint64_t* out) override { return inner_.size(out); }

private:
    MemoryImageSource inner_;
};

TEST_F(ImageFileTest, SeekFailuresHaveTheirOwnMessages) {
    const Bytes file = build();
    FailingSource to_start(file);
    // Position 0 is where the normal code's check starts from. Both headers are already printed by
    // then, so reading them does not depend on this seek.
    to_start.fail_seek_to = 0;
    EXPECT_FALSE(load_fw_image(kModuleVendorId, kProduct, to_start, image.get()));
    EXPECT_TRUE(
        log.text().ends_with("===============================\r\n\r\nFail to seek to position 0.\r\n"));

    FailingSource to_region(file);
    // The regions checked before the version string seek elsewhere and still pass, so the failure
    // comes in the middle of the load.
    to_region.fail_seek_to = static_cast<int>(at(0x3E000));  // the version string
    log.clear();
    EXPECT_FALSE(load_fw_image(kModuleVendorId, kProduct, to_region, image.get()));
    EXPECT_TRUE(log.text().ends_with(
        "\r\nFail to seek the normal code position.\r\nFailed to read buffer from file\r\n"));
}

TEST_F(ImageFileTest, ReadImageRegionReadsExactlyTheRegion) {
    const Bytes file = {1, 2, 3, 4, 5, 6};
    MemoryImageSource source(file);
    std::uint8_t buf[4] = {};
    // Position 2 plus 4 bytes ends exactly at the end of the six bytes, the last place where this
    // read can succeed.
    EXPECT_TRUE(read_image_region(source, buf, 2, 4));
    EXPECT_EQ(Bytes(buf, buf + 4), (Bytes{3, 4, 5, 6}));
    EXPECT_EQ(log.text(), "");
    // One position further the region would need a seventh byte; a partial read counts as a
    // failure.
    EXPECT_FALSE(read_image_region(source, buf, 3, 4));
    EXPECT_EQ(log.text(), "\r\nFail to read the code.\r\n");
}

TEST_F(ImageFileTest, LoadsFromAnOpenFile) {
    const Bytes bytes = build();
    const auto path = std::filesystem::temp_directory_path() / "kiv_image_file_test.bin";
    std::string error;
    ASSERT_TRUE(ib::write_file(path, bytes, &error)) << error;
    // The pointer closes the file even when an ASSERT leaves the test early.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.string().c_str(), "rb"), &std::fclose);
    ASSERT_TRUE(f);
    FileImageSource source(f.get());
    EXPECT_TRUE(load_fw_image(kModuleVendorId, kProduct, source, image.get())) << log.text();
    EXPECT_EQ(image->calibration, parts.calibration.bytes);
    // Closed before the removal because Windows does not delete a file that is still open this
    // way. The source still holds the closed handle, so it must not be used from here on.
    f.reset();
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace kiv
