// Images that must fit the module: what the image alone decides is refused
// when it is loaded (regions outside the flash layout window or overlapping,
// normal code larger than the flash below the window in whole 1020-byte
// reports); what the module's own header decides is refused once it has
// been read, before anything is written.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "codec/bytes.hpp"
#include "fw_update_fixture.hpp"
#include "fwupdate/flash_builder_file.hpp"
#include "fwupdate/flash_layout.hpp"
#include "fwupdate/legacy_image.hpp"
#include "fwupdate/normal_update.hpp"

namespace kiv {
namespace {

namespace ib = imagebuild;
using Bytes = ib::Bytes;

constexpr std::uint32_t kChunk = 1020;
// File offset of the header copy of the default image (flash address 0x3D000).
constexpr std::size_t kHeaderCopyAt = 88 + 0x3D000;

// Both headers of a built image (the file's and its copy) get the same 32-bit field.
void put_header_field(Bytes& file, std::size_t at, std::uint32_t value) {
    codec::put_u32le(file, at, value);
    codec::put_u32le(file, kHeaderCopyAt + at, value);
}

class ImageFitTest : public ::testing::Test {
protected:
    bool load(const Bytes& file) {
        MemoryImageSource source(file);
        return load_fw_image_without_module(source, image.get());
    }
    static Bytes build(const ib::FullImage& parts) {
        Bytes out;
        std::string error;
        EXPECT_TRUE(ib::build_full_image(parts, &out, &error)) << error;
        return out;
    }
    static ib::FullImage parts(std::size_t normal_code_size = 0x1000) {
        return ib::default_full_image({}, {"1.0.0000.1", "2.5.0101.3", "2.3.1311.2"}, normal_code_size);
    }

    test::LogCapture log;
    test::NoModuleBackend backend;
    std::unique_ptr<fw_image> image = std::make_unique<fw_image>();
};

TEST_F(ImageFitTest, NormalCodeUpToTheFlashBelowTheWindowInWholeReports) {
    struct Case {
        const char* name;
        std::size_t code_size;
        std::uint32_t address;
        const char* refusal;  // null: it loads
    };
    const Case cases[] = {
        {"128 reports fill the 0x20000 bytes below the window exactly", 128 * kChunk, 0, nullptr},
        {"one byte more takes a 129th report", 128 * kChunk + 1, 0,
         "\r\nThe normal code region (0x0001fe01 bytes at flash address 0x00000000, 0x000201fc bytes in "
         "whole 1020-byte reports) does not fit below the flash layout window at 0x00020000: there is room "
         "for 0x00020000 bytes there.\r\n"},
        // 0x20000 bytes of code are 128.5 reports: the last one would reach 0x1fc bytes into the boot loader.
        {"0x20000 bytes", 0x20000, 0,
         "\r\nThe normal code region (0x00020000 bytes at flash address 0x00000000, 0x000201fc bytes in "
         "whole 1020-byte reports) does not fit below the flash layout window at 0x00020000: there is room "
         "for 0x00020000 bytes there.\r\n"},
        // Placed higher up: the code's bytes end at the window, its last report does not.
        {"ending at the window", 0x3000, 0x1D000,
         "\r\nThe normal code region (0x00003000 bytes at flash address 0x0001d000, 0x000033cc bytes in "
         "whole 1020-byte reports) does not fit below the flash layout window at 0x00020000: there is room "
         "for 0x00003000 bytes there.\r\n"},
        // The image from the field: its code would have overwritten every region above it.
        {"0x40000 bytes in the window", 0x40000, 0x40000,
         "\r\nThe normal code region at flash address 0x00040000 (0x00040000 bytes) lies in the flash layout "
         "window at 0x00020000; the normal code belongs below it.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ib::FullImage p = parts(c.code_size);
        p.normal_code.address = c.address;
        log.clear();
        EXPECT_EQ(load(build(p)), c.refusal == nullptr) << log.text();
        if (c.refusal) {
            EXPECT_TRUE(log.text().ends_with("===============================\r\n" + std::string(c.refusal)))
                << log.text();
        }
    }
    EXPECT_FALSE(backend.touched());
}

// The length field alone decides: nothing is read or allocated for it.
TEST_F(ImageFitTest, TwoGiBOfNormalCodeAreRefusedFromTheHeader) {
    Bytes file = build(parts());
    put_header_field(file, 24, 0x80000000u);
    EXPECT_FALSE(load(file));
    EXPECT_TRUE(log.text().ends_with(
        "\r\nThe normal code region (0x80000000 bytes at flash address 0x00000000, 0x8000037c bytes in whole "
        "1020-byte reports) does not fit below the flash layout window at 0x00020000: there is room for "
        "0x00020000 bytes there.\r\n"))
        << log.text();
    EXPECT_TRUE(image->normal_code.empty());
}

TEST_F(ImageFitTest, LayoutRegionsInsideTheWindowAndApart) {
    struct Case {
        const char* name;
        std::size_t field;  // file offset of the header field patched
        std::uint32_t value;
        const char* refusal;
    };
    const Case cases[] = {
        {"header copy below the window", 68, 0x1F000,
         "\r\nThe header region at flash address 0x0001f000 lies below the flash layout window at "
         "0x00020000.\r\n"},
        {"boot loader ending at the window's end", 76, 0x80000 - 0x400, nullptr},
        {"boot loader one byte further", 76, 0x80000 - 0x3FF,
         "\r\nThe boot loader region at flash address 0x0007fc01 (0x00000400 bytes) runs past the end of the "
         "flash layout window at 0x00080000.\r\n"},
        // The update code (0x1000 bytes) into the calibration table at 0x3c000.
        {"update code overlapping the calibration table", 8, 0x3BF00,
         "\r\nThe calibration table region (0x00000200 bytes at flash address 0x0003c000) overlaps the "
         "update code region (0x00001000 bytes at flash address 0x0003bf00).\r\n"},
        {"update code right below the calibration table", 8, 0x3B000, nullptr},
        {"model config larger than the window", 60, 0x60001,
         "\r\nThe model config region at flash address 0x0003f000 (0x00060001 bytes) runs past the end of "
         "the flash layout window at 0x00080000.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = build(parts());
        put_header_field(file, c.field, c.value);
        log.clear();
        const bool loaded = load(file);
        if (c.refusal) {
            EXPECT_FALSE(loaded);
            EXPECT_TRUE(log.text().ends_with("===============================\r\n" + std::string(c.refusal)))
                << log.text();
        } else {
            // Placed anew the region still fits; only its bytes (and CRC) are not where the header says.
            EXPECT_EQ(log.text().find("flash layout window"), std::string::npos) << log.text();
            EXPECT_EQ(log.text().find("overlaps"), std::string::npos) << log.text();
        }
    }
}

// Code that comes without a layout of its own: no module has room for more than
// 128 reports of it, whatever its header says.
TEST_F(ImageFitTest, FlashBuilderAndLegacyCodeAreRefusedPastTheLargestRegion) {
    struct Case {
        const char* name;
        bool legacy;
        std::size_t code_size;
        const char* refusal;
    };
    const Case cases[] = {
        {"flash builder of 128 reports", false, 128 * kChunk, nullptr},
        {"flash builder one byte over", false, 128 * kChunk + 1,
         "\r\nThe flash builder code is 0x0001fe01 bytes (0x000201fc in whole 1020-byte reports); no module "
         "has room for more than 0x00020000 bytes of normal code.\r\n"},
        {"legacy image of 128 reports", true, 128 * kChunk, nullptr},
        {"legacy image one byte over", true, 128 * kChunk + 1,
         "\nThe normal code is 0x0001fe01 bytes (0x000201fc in whole 1020-byte reports); no module has room "
         "for more than 0x00020000 bytes of normal code.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        bool loaded = false;
        if (c.legacy) {
            const Bytes file =
                ib::build_legacy_image(ib::default_legacy_image({"1.0", "1.2.0330.4", "1.0"}, c.code_size));
            MemoryImageSource source(file);
            fw_image_legacy legacy;
            loaded = load_fw_image_legacy(source, &legacy);
            release_fw_image(&legacy);
        } else {
            const Bytes file = ib::build_flash_builder_file(
                ib::default_flash_builder_file({"1.0", "6.0.0001.1", "6.0.0001.1"}, c.code_size));
            MemoryImageSource source(file);
            loaded = load_flash_builder_file(source, image.get());
            release_fw_image(image.get());
        }
        EXPECT_EQ(loaded, c.refusal == nullptr) << log.text();
        if (c.refusal) {
            EXPECT_TRUE(log.text().ends_with(c.refusal)) << log.text();
        }
    }
}

// The module's own header names where its regions are; the code must fit its
// normal code region there in whole reports. Its version string copy is put at
// 0xff00 here, which leaves room for exactly 64 reports.
class ModuleFitTest : public test::FwUpdateTest {
protected:
    void narrow_the_modules_region(std::uint32_t limit) {
        codec::put_u32le(module().state().device_info, 44, limit);  // version string offset
    }
    // Every region of the module's flash outside its normal code, as it was.
    Bytes flash_beyond(std::uint32_t from) { return flash_at(from, 0x80000 - from); }
};

TEST_F(ModuleFitTest, CodeThatFitsTheModulesRegionExactlyIsInstalled) {
    start();
    narrow_the_modules_region(0xFF00);
    const Bytes beyond = flash_beyond(0xFF00);
    auto image = load(parts("2.5.0101.3", 64 * kChunk));
    ASSERT_TRUE(update_type_normal(handle, vid, pid, *image)) << log.text();
    expect_installed(*image, "2.5.0101.3");
    EXPECT_TRUE(flash_beyond(0xFF00) == beyond);
}

TEST_F(ModuleFitTest, CodeTheModuleHasNoRoomForIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        std::uint32_t at;  // byte of the module's header set to `value`: 44 its version string's, 20 its
                           // normal code's address
        std::uint32_t value;
        std::size_t code_size;
        const char* refusal;
    };
    const Case cases[] = {
        {"one byte over the module's region", 44, 0xFF00, 64 * kChunk + 1,
         "The normal code is 0x0000ff01 bytes (0x000102fc in whole 1020-byte reports), but the module's "
         "normal code region at flash address 0x00000000 holds 0x0000ff00 bytes.\r\n"},
        {"a module whose header puts the normal code outside the flash", 20, 0x90000, 0x1000,
         "The module's header puts its normal code at flash address 0x00090000, outside its flash of "
         "0x00080000 bytes.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        codec::put_u32le(module().state().device_info, c.at, c.value);
        auto image = load(parts("2.5.0101.3", c.code_size));
        const Bytes flash_before = state().flash;
        const Bytes info_before = state().device_info;
        EXPECT_FALSE(update_type_normal(handle, vid, pid, *image));
        expect_in_order({c.refusal, "Fail to update normal code\r\n"});
        EXPECT_EQ(shape(), "");  // no device information, code or reset
        EXPECT_TRUE(state().flash == flash_before);
        EXPECT_TRUE(state().device_info == info_before);
    }
}

// The flash builder is checked against the module before it is installed.
TEST_F(ModuleFitTest, AFlashBuilderTheModuleHasNoRoomForIsNotInstalled) {
    put_flash_builder(test::ib::build_flash_builder_file(builder_parts(64 * kChunk + 1)));
    start();
    narrow_the_modules_region(0xFF00);
    auto image = load(parts());
    EXPECT_FALSE(update_type_flash_layout(handle, vid, pid, *image));
    expect_in_order(
        {"The normal code is 0x0000ff01 bytes (0x000102fc in whole 1020-byte reports), but the "
         "module's normal code region at flash address 0x00000000 holds 0x0000ff00 bytes.\r\n",
         "Fail to update normal code\r\n"});
    EXPECT_EQ(shape(), "");
    EXPECT_EQ(state().mode, sim::FwMode::normal);
}

}  // namespace
}  // namespace kiv
