/*
 * Clicks the version button and checks the type label, the three version boxes and the outcome
 * line. The scenario chooses the product and the form of the version record, or leaves the module
 * out. Success and both kinds of failure have to leave the log history empty.
 */
#include <gtest/gtest.h>

#include "console/version_info_command.hpp"
#include "panel_fixture.hpp"

namespace kiv {
namespace {

using test::PanelTest;

// A JSON member without enclosing braces, so that a case can append further members after a comma.
constexpr const char* kVersions =
    R"("versions": {"boot": "1.0.0000.7", "normal": "2.2.1103.1", "update": "2.1.0925.1"})";

TEST_F(PanelTest, VersionInfoShowsTypeAndStringsOfEitherRecordForm) {
    struct Case {
        std::uint16_t product;
        const char* record;
        const char* label;
    };
    // The label follows the product and not the record form. 0x3003 shows "Error!" and still reads
    // its strings and reports success.
    for (auto c : {Case{0x3008, "wide", "LME"}, Case{0x3008, "8bit", "LME"}, Case{0x3003, "wide", "Error!"},
                   Case{0x3002, "8bit", "LMB"}}) {
        SCOPED_TRACE(std::string(c.record) + " " + c.label);
        start(std::string(kVersions) + R"(, "version_record": ")" + c.record + "\"", c.product);
        ASSERT_TRUE(form->click("btn_ver_info"));
        EXPECT_EQ(outcomes(), std::vector<std::string>{"Get version string done.\r\n"});
        EXPECT_EQ(ui->text("Label1"), c.label);
        EXPECT_EQ(ui->text("edt_boot"), "1.0.0000.7");
        EXPECT_EQ(ui->text("edt_normal"), "2.2.1103.1");
        EXPECT_EQ(ui->text("edt_update"), "2.1.0925.1");
        EXPECT_EQ(log_history(), "");
        EXPECT_EQ(open_handles(), 0u);
    }
}

TEST_F(PanelTest, VersionInfoWithAnUnknownRecordVersionFailsAndEmptiesTheBoxes) {
    start(std::string(kVersions) + R"(, "version_record_version": "0x0102")");
    // Seeded because a box that was never written also reads as empty; only old text proves that
    // the failure clears it.
    ui->texts["edt_normal"] = "old";
    ASSERT_TRUE(form->click("btn_ver_info"));
    EXPECT_EQ(outcomes(), std::vector<std::string>{"Fail to get version string.\r\n"});
    // The type is shown even though the strings could not be read.
    EXPECT_EQ(ui->text("Label1"), "LME");
    EXPECT_EQ(ui->text("edt_normal"), "");
    EXPECT_EQ(log_history(), "");
    EXPECT_EQ(open_handles(), 0u);
}

TEST_F(PanelTest, VersionInfoWithoutAModule) {
    start_scenario(R"({"devices": []})");
    ASSERT_TRUE(form->click("btn_ver_info"));
    EXPECT_EQ(outcomes(), std::vector<std::string>{"Fail to Get Version String.\r\n"});
    EXPECT_TRUE(memo_has("Don't find kiv device. @ kiv_chk_dev()")) << main_text();
    EXPECT_EQ(ui->text("Label1"), "");
    EXPECT_EQ(log_history(), "");
}

}  // namespace
}  // namespace kiv
