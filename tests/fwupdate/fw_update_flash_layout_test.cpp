// The Flash Layout update end to end: the flash builder installed from its
// file beside the program, the six regions written and checked, the image's
// normal code installed; and what stops it before the module is changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "codec/crc32.hpp"
#include "fw_update_fixture.hpp"
#include "fwupdate/flash_layout.hpp"

namespace kiv {
namespace {

using test::FwUpdateTest;

// Each test calls start() itself, because the keys that choose the module's mode and faults
// differ. It may also alter image_parts between SetUp and load().
class FlashLayoutTest : public FwUpdateTest {
protected:
    // RefusedBeforeAnythingIsSent also calls this by hand for each case, so it has to stay
    // repeatable: it must put back both a good flash builder file and the default image parts.
    void SetUp() override {
        put_flash_builder(test::ib::build_flash_builder_file(builder_parts()));
        image_parts = parts("2.5.0101.3");
    }
    // The six regions the image's file carries, in the order they are written.
    std::vector<std::pair<std::uint32_t, test::ib::Bytes>> regions() const {
        // The first region is a copy of the image's header, which depends on all the parts, so it
        // is built here from image_parts as they stand at the time of the call.
        const test::ib::Bytes hdr = test::ib::full_image_header(image_parts);
        // The order matters beyond reading well: the CRC test joins the bytes in this sequence,
        // and a swapped pair would give another CRC.
        return {{image_parts.header_copy_address, hdr},
                {image_parts.version_string.address, image_parts.version_string.bytes},
                {image_parts.model_config.address, image_parts.model_config.bytes},
                {image_parts.calibration.address, image_parts.calibration.bytes},
                {image_parts.update_code.address, image_parts.update_code.bytes},
                {image_parts.boot_loader.address, image_parts.boot_loader.bytes}};
    }
    void expect_layout_written() {
        // Comparing inside EXPECT_TRUE keeps a failure to one line with the region's address
        // instead of a dump of both byte vectors.
        for (const auto& [address, bytes] : regions())
            EXPECT_TRUE(flash_at(address, bytes.size()) == bytes) << "region at 0x" << std::hex << address;
    }

    test::ib::FullImage image_parts;
};

TEST_F(FlashLayoutTest, FromNormalModeInstallsBuilderThenLayoutThenCode) {
    start();
    auto image = load(image_parts);
    ASSERT_TRUE(update_type_flash_layout(handle, vid, pid, *image)) << log.text();

    // The shape below splits into IRCIVIR for installing the flash builder, KLk for the layout and
    // HRICIVIR for the image's own code; the first and last parts match the shapes the method
    // table in the normal update test has for methods 3 and 4.
    expect_installed(*image, "2.5.0101.3");
    expect_layout_written();
    // Stage 1 (method 3, with the table of update code 2.3.1204.1), the layout, stage 3 (method 4).
    EXPECT_EQ(shape(), "IRCIVIRKLkHRICIVIR");
    // The checksum line is expected twice, first for the flash builder's code and then for the
    // image's, with the whole layout write between them.
    expect_in_order({"Open the flash builder binary file [" +
                         (dir.path() / "kiv_flashbuilder_r6.bin").string() + "].\r\n",
                     "Check the Need of Default Model Config Table -> 2000312040001 -> V1.1\r\n",
                     "update r207\r\n",
                     "The normal code checksum verified.\r\n",
                     "\r\n-> CRC = ",
                     "Updating the flash layout, please wait....\r\n",
                     " Header...  Done\r\n",
                     " Version String...  Done\r\n",
                     " Model Config...  Done\r\n",
                     " Calibration Table...  Done\r\n",
                     " Update Code...  Done\r\n",
                     " Boot Loader...  Done\r\n",
                     "Check the CRC ...  OK\r\n",
                     " --> Update Flash Layout Successfully.\r\n",
                     " -> FlashBuilder Mode.\r\n",
                     "Switch to the update mode.\r\n",
                     "Open the device again.",
                     "done\r\n",
                     "The normal code checksum verified.\r\n",
                     "Switch to the normal mode.\r\n"});
    EXPECT_FALSE(logged("Fail")) << log.text();
}

TEST_F(FlashLayoutTest, ModuleRunningTheBuilderSkipsItsInstall) {
    start(test::kMethod4Keys);
    auto image = load(image_parts);
    ASSERT_TRUE(update_type_flash_layout(handle, vid, pid, *image)) << log.text();
    expect_installed(*image, "2.5.0101.3");
    expect_layout_written();
    // This is the full update's shape without its leading IRCIVIR, the install that was skipped.
    EXPECT_EQ(shape(), "KLkHRICIVIR");
    // One unbroken string, so a line logged between the skip message and the CRC would fail the
    // test.
    expect_in_order(
        {"Check the FW mode -> FlashBuilder Mode.\r\nSkip to update flashbuilder into device.\r\n\r\n-> CRC "
         "= "});
}

TEST_F(FlashLayoutTest, BuilderRunsBetweenTheStages) {
    // Stopped after the layout (its normal code is not installed): the module runs the flash builder.
    start(R"("faults": {"reject": [{"report": 33, "direction": "get"}]})");
    auto image = load(image_parts);
    EXPECT_FALSE(update_type_flash_layout(handle, vid, pid, *image));
    expect_in_order(
        {"Check the CRC ... ", "Failed to get CRC result\r\n", "Failed to update the flash layout\r\n"});
    // Only reading the CRC result was refused, so the regions had already been written; the update
    // must still stop here and not go on to the hand-over.
    EXPECT_EQ(state().mode, sim::FwMode::flash_builder);
    EXPECT_EQ(installed_code(), builder_parts().code);
    EXPECT_EQ(module_version(1), "6.0.0001.1");
    // The table went along with the flash builder.
    const auto table = default_model_cfg_bytes(DefaultModelCfgTable::v1_1);
    // The comparison covers just the table's own length, starting at offset 0x8000 of the device
    // information; what follows it there is not checked.
    EXPECT_TRUE(std::equal(table.begin(), table.end(), state().device_info.begin() + 0x8000));
}

TEST_F(FlashLayoutTest, LayoutCrcChainsTheSixRegionsAndLeavesTheNormalCodeOut) {
    start(test::kMethod4Keys);
    auto image = load(image_parts);
    test::ib::Bytes all;
    // One CRC over the joined bytes must equal the CRC the code carries from region to region.
    for (const auto& [address, bytes] : regions()) all.insert(all.end(), bytes.begin(), bytes.end());
    const std::uint32_t expected = calc_crc32(all.data(), static_cast<std::uint32_t>(all.size()));
    EXPECT_EQ(flash_layout_crc(*image), expected);

    // Called directly, without the stages around it, so the CRC line is the first thing in the log
    // and the trace holds this write's reports alone.
    ASSERT_TRUE(write_flash_layout(handle, vid, pid, *image)) << log.text();
    char line[32];
    std::snprintf(line, sizeof line, "\r\n-> CRC = %08x\r\n", expected);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(log.text().rfind(line, 0), 0u) << log.text();
    // The range check asked for: kind 0, the whole window, the chained CRC.
    const auto requests = sim->trace().sets(33);
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0].bytes;
    EXPECT_EQ(r[2], 1);
    // Bytes 4 to 7 hold the start and bytes 8 to 11 a length, not an end address: 0x20000 +
    // 0x60000 = 0x80000, where the window ends.
    EXPECT_EQ(codec::get_u32le(r, 4), 0x20000u);
    EXPECT_EQ(codec::get_u32le(r, 8), 0x60000u);
    EXPECT_EQ(codec::get_u32le(r, 12), expected);
    // Report-32 addresses count from the window; the regions go out back to back.
    const auto chunks = sim->trace().sets(32);
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(codec::get_u32le(chunks[0].bytes, 4), image_parts.header_copy_address - 0x20000);
    // The result is read once; there is no polling.
    EXPECT_EQ(sim->trace().gets(33).size(), 1u);
    EXPECT_TRUE(sim->trace().reports(3).empty());  // no status reads between chunks
}

TEST_F(FlashLayoutTest, CrcMismatchFailsAndTheImagesCodeIsNotInstalled) {
    // Here the module answers the CRC request but reports a mismatch, unlike the rejected read in
    // BuilderRunsBetweenTheStages, which logs "Failed to get CRC result".
    start(R"("mode": "flash_builder", "faults": {"fail_checks": ["flash_layout"]})");
    auto image = load(image_parts);
    EXPECT_FALSE(update_type_flash_layout(handle, vid, pid, *image));
    expect_in_order({"Check the CRC ...  Failed\r\nFailed to update the flash layout\r\n"});
    // No H follows, so the hand-over that begins the code install was never started.
    EXPECT_EQ(shape(), "KLk");
    EXPECT_EQ(state().mode, sim::FwMode::flash_builder);
}

// Refusals before the module is changed: nothing at all is sent to it.
TEST_F(FlashLayoutTest, RefusedBeforeAnythingIsSent) {
    // The change to the file is kept as a function because it must run after SetUp has restored a
    // good one.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string message;
    };
    const std::string full = (dir.path() / "kiv_flashbuilder_r6.bin").string();
    // In the last case 0x1FE01 is 130561 bytes, one more than 128 reports of 1020. Rounded up to
    // 129 reports it becomes 131580, or 0x201FC, which exceeds 0x20000 although the code alone
    // would fit.
    const Case cases[] = {
        {"no flash builder file", [this] { std::filesystem::remove(dir.path() / "kiv_flashbuilder_r6.bin"); },
         "\r\nFail to open the file [" + full + "]\r\n"},
        {"flash builder code spoiled",
         [this] {
             auto file = test::ib::build_flash_builder_file(builder_parts());
             // Flipping one bit leaves the CRC stored in the file as it was, so the two no longer
             // agree.
             file[68 + 20] ^= 0x01;  // a code byte behind the marker
             put_flash_builder(file);
         },
         "\r\nFail to check the flash builder code CRC: 0x"},
        // No module has room for it: refused when the file is loaded.
        {"flash builder code larger than any module's normal code region",
         [this] { put_flash_builder(test::ib::build_flash_builder_file(builder_parts(0x1FE01))); },
         "\r\nThe flash builder code is 0x0001fe01 bytes (0x000201fc in whole 1020-byte reports); no "
         "module has room for more than 0x00020000 bytes of normal code.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous case, which removed or replaced the flash builder file, and so must
        // come before arrange().
        SetUp();
        c.arrange();
        start();
        auto image = load(image_parts);
        EXPECT_FALSE(update_type_flash_layout(handle, vid, pid, *image));
        EXPECT_TRUE(logged(c.message)) << log.text();
        // Even reads count here: the file has to be checked before the module is asked anything.
        EXPECT_EQ(reports(), 0u);
    }
}

// An image that did not come from the loader (which refuses these) is checked again.
TEST_F(FlashLayoutTest, WriteRefusesARegionBelowTheWindowOnItsOwn) {
    start(test::kMethod4Keys);
    auto image = load(image_parts);
    // Moving the region in the loaded header gets past the loader's own check. Report addresses
    // are offsets from 0x20000, so 0x1C000 would fall 0x4000 below zero.
    FwRegionDesc cali = image->hdr.region(FwRegion::calibration);
    cali.offset = 0x1C000;
    image->hdr.set_region(FwRegion::calibration, cali);
    EXPECT_FALSE(write_flash_layout(handle, vid, pid, *image));
    EXPECT_EQ(
        log.text(),
        "\r\nThe calibration table region at flash address 0x0001c000 lies below the flash layout window at "
        "0x00020000.\r\n");
    // Calibration is the fourth region written, so zero reports shows that the ranges are checked
    // before the first region goes out, not one at a time.
    EXPECT_EQ(reports(), 0u);
}

TEST_F(FlashLayoutTest, RegionEndingAtTheWindowsEndIsWritten) {
    // With a boot loader of 0x400 bytes the region runs from 0x7FC00 to exactly 0x80000. The end
    // is exclusive, so a check using >= would wrongly refuse it.
    image_parts.boot_loader.address = 0x80000 - 0x400;
    start(test::kMethod4Keys);
    auto image = load(image_parts);
    ASSERT_TRUE(write_flash_layout(handle, vid, pid, *image)) << log.text();
    expect_layout_written();
}

TEST_F(FlashLayoutTest, WriteRefusesARegionPastTheWindowOnItsOwn) {
    start(test::kMethod4Keys);
    auto image = load(image_parts);
    FwRegionDesc update = image->hdr.region(FwRegion::update_code);
    // The start is inside the window, but 0x7F800 + 0x1000 = 0x80800 is 0x800 past its end, so
    // checking the start address alone would let it through.
    update.offset = 0x7F800;  // 0x1000 bytes
    image->hdr.set_region(FwRegion::update_code, update);
    EXPECT_FALSE(write_flash_layout(handle, vid, pid, *image));
    EXPECT_EQ(
        log.text(),
        "\r\nThe update code region at flash address 0x0007f800 (0x00001000 bytes) runs past the end of the "
        "flash layout window at 0x00080000.\r\n");
    EXPECT_EQ(reports(), 0u);
}

}  // namespace
}  // namespace kiv
