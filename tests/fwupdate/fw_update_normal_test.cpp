// The normal-code procedures end to end on the simulated module: every update
// method and the product 0x3001 module's legacy procedure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "fw_update_fixture.hpp"
#include "fwupdate/fw_update.hpp"
#include "fwupdate/legacy_image.hpp"
#include "fwupdate/normal_update.hpp"

namespace kiv {
namespace {

using test::FwUpdateTest;

struct MethodCase {
    const char* name;
    const char* keys;
    const char* first_line;    // the procedure's own first line, before "Switch to the update mode."
    const char* after_switch;  // what follows that line
    const char* shape;         // what the module goes through (FwUpdateTest::shape)
    bool record_after_switch;  // the version-string record is read from the update code
};

// Methods 0 and 2 read the record before the switch and carry the model
// configuration; 1 and 3 read it from the update code; 4 starts with the hand-over.
const MethodCase kMethods[] = {
    {"r61_to_new", test::kMethod0Keys, "update r61 to new\r\n", "", "IRCIVIR", false},
    {"r206", test::kMethod1Keys, "update r206\r\n", "", "IRCIVIR", true},
    {"r206_old", test::kMethod2Keys, "update r206 old\r\n", "", "IRCIVIR", false},
    {"r207", test::kMethod3Keys, "update r207\r\n", "", "IRCIVIR", true},
    {"flash_builder", test::kMethod4Keys, "", "Open the device again.", "HRICIVIR", true},
};

TEST_F(FwUpdateTest, EveryMethodInstallsTheCodeVerifiedWithThePatchedVersion) {
    for (const MethodCase& c : kMethods) {
        SCOPED_TRACE(c.name);
        start(c.keys);
        const std::string boot = module_version(0), update = module_version(2);
        auto image = load(parts("2.5.0101.3"));
        ASSERT_TRUE(update_type_normal(handle, vid, pid, *image)) << log.text();

        expect_installed(*image, "2.5.0101.3");
        // Only the normal code's version is patched.
        EXPECT_EQ(module_version(0), boot);
        EXPECT_EQ(module_version(2), update);
        EXPECT_EQ(shape(), c.shape);
        expect_in_order({c.first_line, "Switch to the update mode.\r\n", c.after_switch,
                         "Updating the firmware, please wait.\r\n", "The normal code checksum verified.\r\n",
                         "Switch to the normal mode.\r\n"});
        EXPECT_FALSE(logged("Fail")) << log.text();

        // Between the switch's reset and the first code chunk: a record read or not.
        const auto& entries = sim->trace().entries;
        bool reset_seen = false, read_between = false;
        for (const auto& e : entries) {
            if (e.kind == sim::TraceKind::off_bus) reset_seen = true;
            if (e.kind == sim::TraceKind::set_feature && e.report_id() == 4) break;
            if (reset_seen && e.kind == sim::TraceKind::get_feature && e.report_id() == 8)
                read_between = true;
        }
        EXPECT_EQ(read_between, c.record_after_switch);
        EXPECT_EQ(sim->open_handles(), 1u);  // the slot's handle only
    }
}

// The module leaves the bus on every request that restarts it (the switches'
// resets, the flash builder's hand-over) before its answer reaches the host:
// every method still installs the code, and waits no longer than when the
// answers arrive.
TEST_F(FwUpdateTest, EveryMethodGoesOnWhenTheModuleLeavesBeforeAnsweringItsRestart) {
    for (const MethodCase& c : kMethods) {
        SCOPED_TRACE(c.name);
        std::uint64_t took[2] = {0, 0};
        for (bool lost : {false, true}) {
            start(std::string(c.keys) + (lost ? R"(, "faults": {"reset_answer_lost": true})" : ""));
            auto image = load(parts("2.5.0101.3"));
            const std::uint64_t t0 = clock.now_ms();
            ASSERT_TRUE(update_type_normal(handle, vid, pid, *image)) << log.text();
            took[lost] = clock.now_ms() - t0;
            expect_installed(*image, "2.5.0101.3");
            EXPECT_EQ(sim->trace().of_kind(sim::TraceKind::off_bus).size(),
                      static_cast<std::size_t>(std::count(c.shape, c.shape + std::strlen(c.shape), 'R')));
        }
        EXPECT_EQ(took[1], took[0]);
        EXPECT_TRUE(logged("The module left the bus on the reset request.\r\n")) << log.text();
        EXPECT_FALSE(logged("Retry[")) << log.text();
        EXPECT_EQ(sim->open_handles(), 1u);  // the slot's handle only
    }
}

// The 8-bit record of older firmware keeps its form: the new version lands in
// its normal code field, not as UTF-16 over the update code's.
TEST_F(FwUpdateTest, OlderRecordGetsTheVersionInItsOwnForm) {
    start(test::kMethod0Keys);
    ASSERT_EQ(codec::get_u16le(state().device_info, 0x4002), 0x100);
    auto image = load(parts("2.5.0101.3"));
    ASSERT_TRUE(update_normal_code(handle, vid, pid, *image)) << log.text();
    EXPECT_EQ(codec::get_u16le(state().device_info, 0x4002), 0x100);
    EXPECT_EQ(module_version(1), "2.5.0101.3");
    EXPECT_EQ(module_version(2), "2.0.0801.1");
}

TEST_F(FwUpdateTest, SixtyCharacterVersionFillsTheWholeField) {
    const std::string version(60, '7');
    start();
    auto image = load(parts(version));
    ASSERT_TRUE(update_normal_code(handle, vid, pid, *image)) << log.text();
    // The field (record offset 124, 60 UTF-16 units) ends without a NUL; the update code's follows.
    const auto& area = state().device_info;
    for (std::size_t i = 0; i < 60; ++i) ASSERT_EQ(codec::get_u16le(area, 0x4000 + 124 + 2 * i), '7') << i;
    EXPECT_EQ(module_version(2), "2.3.1204.1");
}

TEST_F(FwUpdateTest, ShortVersionLeavesTheRestOfTheFieldNul) {
    start();
    auto image = load(parts("3.0"));
    ASSERT_TRUE(update_normal_code(handle, vid, pid, *image)) << log.text();
    const auto& area = state().device_info;
    EXPECT_EQ(module_version(1), "3.0");
    for (std::size_t i = 3; i < 60; ++i) ASSERT_EQ(codec::get_u16le(area, 0x4000 + 124 + 2 * i), 0) << i;
}

TEST_F(FwUpdateTest, ModuleAlreadyInUpdateModeIsNotResetIntoIt) {
    start(std::string(test::kMethod3Keys) + R"(, "mode": "update")");
    auto image = load(parts());
    ASSERT_TRUE(update_normal_code(handle, vid, pid, *image)) << log.text();
    EXPECT_EQ(shape(), "CIVIR");  // the only reset is the one back to normal mode
    expect_installed(*image, "2.5.0101.3");
}

TEST_F(FwUpdateTest, FlashBuilderWithHeaderAlreadySayingUpdateSkipsTheModeWrite) {
    // A header whose mode bit is already set: the hand-over needs no device information write.
    start(std::string(test::kMethod4Keys));
    module().header()[4] |= 1;
    auto image = load(parts());
    ASSERT_TRUE(update_from_flash_builder(handle, vid, pid, *image)) << log.text();
    EXPECT_EQ(shape(), "HRCIVIR");
    expect_in_order({"Switch to the update mode.\r\n", "Open the device again.", "done\r\n",
                     "Updating the firmware, please wait.\r\n"});
    expect_installed(*image, "2.5.0101.3");
}

TEST_F(FwUpdateTest, DefaultTableReplacesTheModulesModelConfiguration) {
    // Method 2 with a table: the module's model configuration is never read,
    // and the table is what the module holds afterwards.
    start(test::kMethod2Keys);
    auto image = load(parts());
    const auto table = default_model_cfg_bytes(DefaultModelCfgTable::v1_1);
    image->default_model_cfg = DefaultModelCfgTable::v1_1;
    image->default_model_cfg_table.assign(table.begin(), table.end());
    ASSERT_TRUE(update_for_fw_2_1_0925(handle, vid, pid, *image)) << log.text();
    EXPECT_TRUE(sim->trace().reports(9).empty());
    EXPECT_TRUE(std::equal(table.begin(), table.end(), state().device_info.begin() + 0x8000));
}

TEST_F(FwUpdateTest, UndeterminedMethodStopsBeforeTheModuleChanges) {
    start(R"("version_record_version": "0x0200")");  // unreadable version strings
    auto image = load(parts());
    EXPECT_FALSE(update_type_normal(handle, vid, pid, *image));
    expect_in_order({"Fail to get the version string.\r\n",
                     "Failed to determine the update method, the FW in the device might be error.\r\n",
                     "Fail to update normal code\r\n"});
    EXPECT_EQ(shape(), "");
}

class FwUpdateLegacyTest : public FwUpdateTest {
protected:
    void SetUp() override {
        start(R"("versions": {"normal": "1.2.0330.4", "update": "1.2.0330.4"})", 0x3001);
    }
    test::ib::Bytes legacy_file(const std::string& normal) {
        return test::ib::build_legacy_image(
            test::ib::default_legacy_image({"1.0.0000.1", normal, "1.0.0000.1"}));
    }
    std::filesystem::path write(const test::ib::Bytes& bytes) {
        std::string error;
        const auto path = dir.path() / "legacy.bin";
        EXPECT_TRUE(test::ib::write_file(path, bytes, &error)) << error;
        return path;
    }
    std::vector<std::uint8_t> image_code() {
        const auto b = test::ib::default_legacy_image({"1.0.0000.1", "1.3.0101.1", "1.0.0000.1"});
        return b.normal_code;
    }
};

TEST_F(FwUpdateLegacyTest, InstallsTheCodeWithTheImagesVersionField) {
    const auto path = write(legacy_file("1.3.0101.1"));
    kiv_close_dev(handle);  // the procedure opens the module itself
    handle = kInvalidHandle;
    ASSERT_TRUE(fw_update_from_file(vid, pid, path, 0)) << log.text();
    EXPECT_EQ(state().mode, sim::FwMode::normal);
    EXPECT_TRUE(state().code_verified);
    EXPECT_EQ(installed_code(), image_code());
    EXPECT_EQ(module_version(1), "1.3.0101.1");
    EXPECT_EQ(module_version(2), "1.2.0330.4");
    EXPECT_EQ(shape(), "IRCIVIR");
    expect_in_order({"Switch to the update mode.\r\n", "Updating the firmware, please wait.\r\n",
                     "The normal code checksum verified.\r\n", "Switch to the normal mode.\r\n"});
    EXPECT_EQ(sim->open_handles(), 0u);
}

TEST_F(FwUpdateLegacyTest, FailedCodeWriteStillSwitchesBack) {
    start(R"("versions": {"normal": "1.2.0330.4"}, "faults": {"fail_checks": ["code"]})", 0x3001);
    kiv_close_dev(handle);
    handle = kInvalidHandle;
    const auto path = write(legacy_file("1.3.0101.1"));
    EXPECT_FALSE(fw_update_from_file(vid, pid, path, 0));
    expect_in_order({"Updating the firmware, please wait.\r\n", "Fail to set the normal code.\r\n",
                     "Switch to the normal mode.\r\n"});
    EXPECT_FALSE(logged("Fail to switch to the normal mode."));
    EXPECT_EQ(state().mode, sim::FwMode::normal);
    EXPECT_FALSE(state().code_verified);
    EXPECT_EQ(sim->open_handles(), 0u);
}

TEST_F(FwUpdateLegacyTest, SpoiledCodeIsRefusedBeforeTheModuleIsOpened) {
    kiv_close_dev(handle);
    handle = kInvalidHandle;
    const auto before = state();
    auto file = legacy_file("1.3.0101.1");
    file[68 + 0x100] ^= 0x80;
    EXPECT_FALSE(fw_update_from_file(vid, pid, write(file), 0));
    EXPECT_TRUE(logged("\nFail to check the normal code CRC: 0x")) << log.text();
    EXPECT_FALSE(logged("Switch to the update mode.")) << log.text();
    EXPECT_EQ(reports(), 0u);
    EXPECT_TRUE(state() == before);
}

}  // namespace
}  // namespace kiv
