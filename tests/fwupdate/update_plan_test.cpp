/*
 * Runs the three planning calls, get_update_method, check_default_model_cfg and check_fw_type,
 * against a simulated module and checks both their results and the exact text they log. Each case
 * calls start, which replaces the simulator, opens the module and then empties trace and log, so
 * that what is found there afterwards comes from the planning call alone. The module's normal code
 * version stays fixed while the update code version varies, which shows that the decisions follow
 * the latter.
 */
#include "fwupdate/update_plan.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "image_test_support.hpp"
#include "kivlib/version_str.hpp"
#include "platform/clock.hpp"
#include "sim/simulator.hpp"
#include "sim/trace.hpp"

namespace kiv {
namespace {

// Logged before the mode check, and a second time only when a version verdict follows; an
// unparsable version or FlashBuilder mode leaves the second one out.
constexpr const char* kRule = "----------------------------------\r\n";

class UpdatePlanTest : public ::testing::Test {
protected:
    void TearDown() override { kiv_close_dev(handle); }

    // One module in `mode` ("normal", "update", "flash_builder") with update code `update_version`;
    // `extra` adds scenario keys (faults).
    void start(const std::string& mode, const std::string& update_version, const std::string& extra = "") {
        // Tears down in the reverse order of the setup: the handle was opened through the backend,
        // and the backend belongs to the simulator. Setting the handle to kInvalidHandle keeps
        // TearDown from closing the old one again if an assertion below ends this function early.
        kiv_close_dev(handle);
        handle = kInvalidHandle;
        use_backend.reset();
        sim.reset();
        // The text of `extra` lands inside the module's object, right after the closing brace of
        // "versions", so it has to begin with a comma.
        const std::string json = R"({"devices":[{"type":"module","product":"0x3008","mode":")" + mode +
                                 R"(","versions":{"boot":"1.0.0000.1","normal":"2.3.1204.1","update":")" +
                                 update_version + "\"}" + extra + "}]}";
        std::string error;
        sim = sim::Simulator::from_json(json, &error);
        ASSERT_TRUE(sim) << error;
        use_backend = std::make_unique<platform::ScopedHidBackend>(sim->backend());
        kiv_dev_id id;
        handle = kiv_chk_dev(&id);
        ASSERT_NE(handle, kInvalidHandle);
        // Opening the module may leave reports and log lines of its own; without these two calls
        // they would mix with those of the call under test.
        sim->clear_trace();
        log.clear();
    }
    bool version_strings_read() const { return !sim->trace().reports(kReportVerStr).empty(); }

    platform::VirtualClock clock;
    platform::ScopedClock use_clock{clock};
    test::LogCapture log;
    // Declared before use_backend, so it is destroyed after it, the same order that start keeps.
    std::unique_ptr<sim::Simulator> sim;
    std::unique_ptr<platform::ScopedHidBackend> use_backend;
    kiv_handle handle = kInvalidHandle;
};

TEST_F(UpdatePlanTest, MethodThresholdsSitExactlyOnTheReferenceVersions) {
    struct Case {
        const char* update_version;
        int method;
        const char* verdict;
    };
    // Each threshold is tried at its exact version and one step below it. The method numbers do
    // not rise with the version: from newest to oldest they are 3, 1, 2 and 0. 2.4.0000.0 shows
    // that a higher second field outweighs the lower third and fourth ones.
    for (auto c : {Case{"2.3.1204.1", 3, " Version >= 2.3.1204.1\r\n"},
                   Case{"2.4.0000.0", 3, " Version >= 2.3.1204.1\r\n"},
                   Case{"2.3.1204.0", 1, " Version >= 2.3.1123.1\r\n"},
                   Case{"2.3.1123.1", 1, " Version >= 2.3.1123.1\r\n"},
                   Case{"2.3.1123.0", 2, " Version >= 2.1.0925.1\r\n"},
                   Case{"2.1.0925.1", 2, " Version >= 2.1.0925.1\r\n"},
                   Case{"2.1.0925.0", 0, " Version < 2.1.0925.1\r\n"},
                   Case{"1.0.0001.1", 0, " Version < 2.1.0925.1\r\n"}}) {
        start("normal", c.update_version);
        int method = -1;
        ASSERT_TRUE(get_update_method(handle, &method)) << c.update_version << "\n" << log.text();
        EXPECT_EQ(method, c.method) << c.update_version;
        EXPECT_EQ(log.text(),
                  std::string(kRule) + "Check the FW mode  -> Normal Mode.\r\n" + kRule + c.verdict)
            << c.update_version;
    }
}

TEST_F(UpdatePlanTest, UnparsableUpdateVersionGivesMethodZero) {
    // Three fields instead of four do not parse. That is no failure of the plan: the call still
    // returns true and treats the update code as an older one.
    start("update", "2.3.1204");
    int method = -1;
    ASSERT_TRUE(get_update_method(handle, &method));
    EXPECT_EQ(method, update_method::from_older_fw);
    EXPECT_EQ(log.text(), std::string(kRule) + "Check the FW mode  -> Update Mode.\r\n" +
                              "Fail to parse the version string [2.3.1204].\n");
}

TEST_F(UpdatePlanTest, FlashBuilderModeGivesMethodFourWithoutReadingVersions) {
    start("flash_builder", "2.3.1311.2");
    int method = -1;
    ASSERT_TRUE(get_update_method(handle, &method));
    EXPECT_EQ(method, update_method::flash_builder);
    EXPECT_EQ(log.text(), std::string(kRule) + "Check the FW mode  -> FlashBuilder Mode.\r\n");
    EXPECT_FALSE(version_strings_read());
}

TEST_F(UpdatePlanTest, ModeUnansweredPlansByVersionAlone) {
    // The module rejects the report that asks for its mode. The mode is then logged as Unknown and
    // the version alone decides, so only an unreadable version makes the plan fail, as the next
    // test shows.
    start("normal", "2.3.1123.1", R"(,"faults":{"reject":[{"report":10}]})");
    int method = -1;
    ASSERT_TRUE(get_update_method(handle, &method));
    EXPECT_EQ(method, update_method::fw_2_3_1123);
    EXPECT_TRUE(log.text().find("Check the FW mode ") != std::string::npos);
    EXPECT_TRUE(log.text().ends_with(" -> Unknown\r\n" + std::string(kRule) + " Version >= 2.3.1123.1\r\n"))
        << log.text();
}

TEST_F(UpdatePlanTest, UnreadableVersionsFailThePlan) {
    start("normal", "2.3.1204.1", R"(,"faults":{"reject":[{"report":8}]})");
    int method = -1;
    EXPECT_FALSE(get_update_method(handle, &method));
    EXPECT_EQ(method, update_method::undetermined);
    EXPECT_TRUE(log.text().ends_with("Fail to get the version string.\r\n"));

    auto image = std::make_unique<fw_image>();
    // Set beforehand to a real table, so that the check below can tell that a failed call leaves
    // the field as it was.
    image->default_model_cfg = DefaultModelCfgTable::v1_1;
    log.clear();
    EXPECT_FALSE(check_default_model_cfg(handle, image.get()));
    EXPECT_EQ(image->default_model_cfg, DefaultModelCfgTable::v1_1);
    EXPECT_TRUE(log.text().ends_with("Fail to get the version string.\r\n"));
    // The versions are read before this heading is logged, so a failed read never gets as far as
    // the heading.
    EXPECT_EQ(log.text().find("Check the Need"), std::string::npos);

    int type = update_type::decide;
    log.clear();
    EXPECT_FALSE(check_fw_type(handle, *image, &type));
    EXPECT_TRUE(log.text().ends_with("Fail to get the version string.\r\nFail to get fw type\r\n"));
}

TEST_F(UpdatePlanTest, DefaultModelConfigTableByUpdateCodeVersion) {
    struct Case {
        const char* update_version;
        DefaultModelCfgTable table;
        const char* verdict;
    };
    // The logged number is the version with its last three fields padded to four digits each:
    // 2.3.1311.2 becomes 2 0003 1311 0002. One number then orders whole versions, and
    // 2000313110001 falls just below the limit for needing no table.
    for (auto c : {Case{"2.3.1311.2", DefaultModelCfgTable::none, "2000313110002 -> No need\r\n"},
                   Case{"2.3.1311.1", DefaultModelCfgTable::v1_2, "2000313110001 -> V1.2\r\n"},
                   Case{"2.3.1229.1", DefaultModelCfgTable::v1_2, "2000312290001 -> V1.2\r\n"},
                   Case{"2.3.1229.0", DefaultModelCfgTable::v1_1, "2000312290000 -> V1.1\r\n"},
                   Case{"2.2.1103.1", DefaultModelCfgTable::v1_1, "2000211030001 -> V1.1\r\n"},
                   Case{"2.2.1103.0", DefaultModelCfgTable::v1_0_2, "2000211030000 -> V1.0_2\r\n"}}) {
        start("normal", c.update_version);
        auto image = std::make_unique<fw_image>();
        // The field starts with a value other than the expected one, so a call that wrote nothing
        // would be noticed.
        image->default_model_cfg = DefaultModelCfgTable::v1_0_2;
        if (c.table == DefaultModelCfgTable::v1_0_2) image->default_model_cfg = DefaultModelCfgTable::none;
        ASSERT_TRUE(check_default_model_cfg(handle, image.get())) << c.update_version;
        EXPECT_EQ(image->default_model_cfg, c.table) << c.update_version;
        EXPECT_EQ(log.text(), std::string("Check the Need of Default Model Config Table -> ") + c.verdict);
    }
}

TEST_F(UpdatePlanTest, UnparsableUpdateVersionNeedsNoTableAndSaysNothingOfIt) {
    start("normal", "r61");
    auto image = std::make_unique<fw_image>();
    // An unparsable version counts as needing no table, and the v1_2 set here must be cleared to
    // none, not kept.
    image->default_model_cfg = DefaultModelCfgTable::v1_2;
    ASSERT_TRUE(check_default_model_cfg(handle, image.get()));
    EXPECT_EQ(image->default_model_cfg, DefaultModelCfgTable::none);
    EXPECT_EQ(log.text(),
              "Check the Need of Default Model Config Table -> Fail to parse the version string [r61].\n");
}

// The update version "unknown" does not parse and so gives method 0, like an old version, which
// allows the flash layout update. The flash_builder case has an old version too, but its mode
// gives method 4 and therefore a normal update.
TEST_F(UpdatePlanTest, TypeFromTheModule) {
    struct Case {
        const char* mode;
        const char* update_version;
        const char* image_normal_version;
        int type;
    };
    // Only the oldest update code (method 0) takes a flash layout update, and only for
    // an image whose own normal code version reads as a version.
    for (auto c : {Case{"normal", "2.0.0101.1", "2.3.1311.2", update_type::flash_layout},
                   Case{"normal", "2.0.0101.1", "new", update_type::normal},
                   Case{"normal", "unknown", "2.3.1311.2", update_type::flash_layout},
                   Case{"normal", "2.1.0925.1", "2.3.1311.2", update_type::normal},
                   Case{"normal", "2.3.1204.1", "2.3.1311.2", update_type::normal},
                   Case{"flash_builder", "2.0.0101.1", "2.3.1311.2", update_type::normal}}) {
        start(c.mode, c.update_version);
        auto image = std::make_unique<fw_image>();
        image->ver_str.set_wide_text(
            ver_which::normal, std::u16string(c.image_normal_version,
                                              c.image_normal_version + std::strlen(c.image_normal_version)));
        // Only this value makes check_fw_type work the type out; a type already chosen is returned
        // as it is, without asking the module.
        int type = update_type::decide;
        ASSERT_TRUE(check_fw_type(handle, *image, &type))
            << c.update_version << " " << c.image_normal_version;
        EXPECT_EQ(type, c.type) << c.update_version << " " << c.image_normal_version;
    }
}

TEST_F(UpdatePlanTest, ChosenTypesPassUnchangedAndUnknownOnesAreRefused) {
    start("normal", "2.0.0101.1");
    auto image = std::make_unique<fw_image>();
    for (int t : {update_type::normal, update_type::flash_layout}) {
        int type = t;
        EXPECT_TRUE(check_fw_type(handle, *image, &type));
        EXPECT_EQ(type, t);
    }
    // An old update version is in place, yet no report was sent and nothing logged: a chosen type
    // is accepted without consulting the module.
    EXPECT_TRUE(sim->trace().entries.empty());
    EXPECT_EQ(log.text(), "");

    // A value outside the known types is refused before any report is sent, so the version string
    // message seen after a failed read is absent here.
    int type = 3;
    EXPECT_FALSE(check_fw_type(handle, *image, &type));
    EXPECT_EQ(log.text(), "Fail to get fw type\r\n");
    EXPECT_TRUE(sim->trace().entries.empty());
}

}  // namespace
}  // namespace kiv
