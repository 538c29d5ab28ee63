// "bin2txt": a saved model configuration record file turned into the text
// form Get Model Config writes for its version.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "console/model_cfg_commands.hpp"
#include "kivlib/dev_info.hpp"
#include "kivtool_program_run.hpp"
#include "panel_fixture.hpp"
#include "platform/program_dir.hpp"

namespace kiv {
namespace {

// Only a trailing lower-case ".bin" is replaced; any other name is kept whole and gets both
// extensions appended. The last case shows that this is a plain suffix match: std::filesystem
// would see ".bin" as a name without an extension.
TEST(Bin2txtNames, TheExtensionDecidesBothNames) {
    struct Case {
        const char* chosen;
        const char* record;
        const char* text;
    };
    for (const Case& c : {Case{"dir/unit7.bin", "dir/unit7.bin", "dir/unit7.ini"},
                          Case{"dir/unit7.BIN", "dir/unit7.BIN.bin", "dir/unit7.BIN.ini"},
                          Case{"dir/unit7", "dir/unit7.bin", "dir/unit7.ini"},
                          Case{"dir/unit7.bin.txt", "dir/unit7.bin.txt.bin", "dir/unit7.bin.txt.ini"},
                          Case{".bin", ".bin", ".ini"}}) {
        SCOPED_TRACE(c.chosen);
        const auto names = console::bin2txt_names(c.chosen);
        EXPECT_EQ(names.record, c.record);
        EXPECT_EQ(names.text, c.text);
    }
}

// Runs the form inside a scratch directory, so the model_config.ini written by the Get button and
// the files of the bin2txt button end up where read() looks for them.
class Bin2txtTest : public test::PanelTest {
protected:
    // The working directory and the program directory belong to the whole process, so both changes
    // must be undone in TearDown or they would leak into later tests.
    void SetUp() override {
        PanelTest::SetUp();
        previous_dir = std::filesystem::current_path();
        std::filesystem::current_path(scratch.path());
        platform::set_program_dir(KIV_BIN_DIR);
    }
    // Undoes SetUp in reverse order. The process leaves the scratch directory before the member
    // that owns it is destroyed; Windows refuses to remove a directory that is still current.
    void TearDown() override {
        platform::set_program_dir({});
        std::filesystem::current_path(previous_dir);
        PanelTest::TearDown();
    }
    // Copies the 4096-byte configuration record out of the simulated module's device information,
    // giving exactly the bytes that a saved record file would hold.
    std::string module_record() {
        const auto& area = module().state().device_info;
        return std::string(area.begin() + dev_info_off::model_config, area.begin() + dev_info_off::model_config + 4096);
    }
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before a following click can read it. Binary mode keeps the record bytes from being
    // translated on Windows.
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(scratch.path() / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) { return test::read_text_file(scratch.path() / name); }
    // The answer to the file dialog has to be queued before the click that opens it. With nothing
    // queued the dialog counts as cancelled, which FailuresSayWhy uses.
    void click(const std::string& chosen) {
        ui->files.push_back(scratch.path() / chosen);
        ASSERT_TRUE(form->click("bin2txt"));
    }

    test::ScratchDir scratch{"bin2txt"};
    std::filesystem::path previous_dir;
};

// The Get button's output is the reference, so no expected text is kept here. Both conversions
// start from the same module record, and each version starts a new module.
TEST_F(Bin2txtTest, WritesTheFormGetWritesForEveryVersion) {
    for (const char* version : {"0x100", "0x101", "0x102", "0x103", "0x112", "0x113"}) {
        SCOPED_TRACE(version);
        start(std::string(R"("model_config_version": ")") + version + "\"");
        ASSERT_TRUE(form->click("btn_get_model_cfg"));
        const std::string from_get = read("model_config.ini");
        write("unit7.bin", module_record());
        // Old content makes sure that the conversion replaces an existing text file; a leftover
        // from the previous version could otherwise pass for a result.
        write("unit7.ini", "old");
        click("unit7.bin");
        EXPECT_EQ(outcomes().back(), "Generate model configuration File OK!\r\n");
        EXPECT_EQ(read("unit7.ini"), from_get);
        EXPECT_EQ(ui->dialogs.back(), "open_bin_file");
    }
}

TEST_F(Bin2txtTest, AShortRecordFillsTheFrontOfAZeroBuffer) {
    start();
    write("short.bin", module_record().substr(0, 300));  // a 0x103 record cut inside camera 1's settings
    // Chosen without its extension, so the name rule must lead to short.bin and short.ini.
    click("short");
    EXPECT_EQ(outcomes().back(), "Generate model configuration File OK!\r\n");
    const std::string text = read("short.ini");
    EXPECT_NE(text.find("cam0_flip=enable,1\r\n"), std::string::npos) << text;
    // Camera 2 lies wholly behind the 300 bytes, so these two lines are how zero bytes read: the
    // filter gives disable,1 and the flip disable,0. Camera 0 above still shows the values of the
    // real record.
    EXPECT_NE(text.find("cam2_filter_1_3_5=disable,1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("cam2_flip=disable,0\r\n"), std::string::npos) << text;
    // The algorithm block's head (version 0.0) lies behind the cut: no section.
    EXPECT_EQ(text.find("[algorithm paramter]"), std::string::npos) << text;
}

TEST_F(Bin2txtTest, FailuresSayWhy) {
    start();
    // Cancelled dialog.
    ASSERT_TRUE(form->click("bin2txt"));
    EXPECT_EQ(ui->boxes.back().text, "choose a file again!");

    // unit7.BIN names unit7.BIN.bin, which is not there; unit7.BIN.ini is removed all the same.
    write("unit7.BIN", module_record());
    write("unit7.BIN.ini", "old");
    click("unit7.BIN");
    EXPECT_EQ(ui->boxes.back().text, "Can't get model config data!");
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "unit7.BIN.ini"));

    // An empty file and a directory read no bytes.
    write("empty.bin", "");
    // Cleared so that the count of two below proves one message per click; the box left by the
    // unit7.BIN case has the same text and would hide a silent failure.
    ui->boxes.clear();
    click("empty.bin");
    std::filesystem::create_directory(scratch.path() / "dir.bin");
    click("dir.bin");
    ASSERT_EQ(ui->boxes.size(), 2u);
    EXPECT_EQ(ui->boxes.back().text, "Can't get model config data!");

    // A version without a text form.
    std::string unknown(4096, '\0');
    // Read low byte first, bytes 2 and 3 give 0x104, which is not among the versions compared with
    // Get above.
    unknown[2] = 0x04;
    unknown[3] = 0x01;
    write("unknown.bin", unknown);
    click("unknown.bin");
    // The record itself was readable, so this failure is reported as an outcome and in the memo,
    // and no text file is left behind.
    EXPECT_EQ(outcomes().back(), "Fail to get model configuration.\r\n");
    EXPECT_TRUE(memo_has("Fail the model config version.\r\n"));
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "unknown.ini"));
}

}  // namespace
}  // namespace kiv
