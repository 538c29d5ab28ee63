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

// A name that ends in exactly ".bin" is itself the record, and that ending becomes ".ini" for the
// text. For any other name both endings are added to the whole of it, so "dir/unit7.BIN" gives
// "dir/unit7.BIN.bin" and "dir/unit7.BIN.ini". The last case has nothing before the ending and
// still counts as a record name.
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

class Bin2txtTest : public test::PanelTest {
protected:
    // The working directory belongs to the whole process, so the old one is saved before the
    // switch. Get is handed no path in these tests, and its model_config.ini is read back from the
    // scratch directory.
    void SetUp() override {
        PanelTest::SetUp();
        previous_dir = std::filesystem::current_path();
        std::filesystem::current_path(scratch.path());
        platform::set_program_dir(KIV_BIN_DIR);
    }
    // Undoes SetUp in reverse order. The process must leave the scratch directory here, because
    // the scratch member is destroyed only after TearDown.
    void TearDown() override {
        platform::set_program_dir({});
        std::filesystem::current_path(previous_dir);
        PanelTest::TearDown();
    }
    // Copies 4096 bytes of the module's device info from the model_config offset on. The iterator
    // range keeps zero bytes, where a C string would end.
    std::string module_record() {
        const auto& area = module().state().device_info;
        return std::string(area.begin() + dev_info_off::model_config,
                           area.begin() + dev_info_off::model_config + 4096);
    }
    // Replaces whatever the file held. Binary mode keeps the bytes as given, and the temporary
    // stream closes at the end of the statement, so the file is complete before a click reads it.
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(scratch.path() / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) { return test::read_text_file(scratch.path() / name); }
    // Queues the path as the answer to the file dialog, then clicks. A failed ASSERT_TRUE leaves
    // only this helper, not the calling test.
    void click(const std::string& chosen) {
        ui->files.push_back(scratch.path() / chosen);
        ASSERT_TRUE(form->click("bin2txt"));
    }

    test::ScratchDir scratch{"bin2txt"};
    std::filesystem::path previous_dir;
};

TEST_F(Bin2txtTest, WritesTheFormGetWritesForEveryVersion) {
    for (const char* version : {"0x100", "0x101", "0x102", "0x103", "0x112", "0x113"}) {
        SCOPED_TRACE(version);
        start(std::string(R"("model_config_version": ")") + version + "\"");
        ASSERT_TRUE(form->click("btn_get_model_cfg"));
        const std::string from_get = read("model_config.ini");
        write("unit7.bin", module_record());
        // With old content in place, the comparison with the text from Get fails unless the
        // conversion really overwrites the file.
        write("unit7.ini", "old");
        click("unit7.bin");
        EXPECT_EQ(outcomes().back(), "Generate model configuration File OK!\r\n");
        EXPECT_EQ(read("unit7.ini"), from_get);
        EXPECT_EQ(ui->dialogs.back(), "open_bin_file");
    }
}

TEST_F(Bin2txtTest, FailuresSayWhy) {
    start();
    // Cancelled dialog.
    ASSERT_TRUE(form->click("bin2txt"));
    EXPECT_EQ(ui->boxes.back().text, "choose a file again!");

    // unit7.BIN names unit7.BIN.bin, which is not there; unit7.BIN.ini stays as it was.
    write("unit7.BIN", module_record());
    write("unit7.BIN.ini", "old");
    click("unit7.BIN");
    EXPECT_EQ(ui->boxes.back().text, "Can't get model config data!");
    EXPECT_TRUE(memo_has("cannot read " + (scratch.path() / "unit7.BIN.bin").string() +
                         ": No such file or directory\r\n"))
        << main_text();
    EXPECT_EQ(read("unit7.BIN.ini"), "old");

    // A directory reads nothing.
    std::filesystem::create_directory(scratch.path() / "dir.bin");
    // The earlier failure showed the same text, so the list is emptied to prove that this click
    // adds exactly one box.
    ui->boxes.clear();
    click("dir.bin");
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes.back().text, "Can't get model config data!");
    EXPECT_TRUE(memo_has(": it is a directory\r\n")) << main_text();
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "dir.ini"));
}

// A record file is exactly what Get saves: 4096 bytes of a known version. Any
// other file is refused before the text file is touched, with the reason logged.
TEST_F(Bin2txtTest, ARecordFileThatIsNoWholeRecordLeavesTheTextFileAsItWas) {
    start();
    const std::string record = module_record();  // version 0x103
    std::string unknown_version = record;
    // Byte 2 is the low byte of the version: 0x03 becomes 0x04 while the high byte 0x01 stays. The
    // length is still 4096, so the version alone causes the refusal.
    unknown_version[2] = 0x04;  // 0x104
    struct Case {
        const char* what;
        std::string bytes;
        std::string reason;
    };
    const auto holds = [](int bytes) {
        return "is no model configuration record file: it holds " + std::to_string(bytes) +
               " bytes, a record file holds 4096";
    };
    const Case cases[] = {
        {"empty", "", holds(0)},
        {"100 bytes", record.substr(0, 100), holds(100)},
        {"one byte short", record.substr(0, 4095), holds(4095)},
        {"one byte more", record + "x", holds(4097)},
        {"1 MiB", record + std::string((1 << 20) - 4096, '\xff'), holds(1048576)},
        {"unknown version", unknown_version,
         "holds a record of version 0x0104, which this program does not know"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("unit7.bin", c.bytes);
        write("unit7.ini", "[Public]\r\nVersion=previous\r\n");
        ui->boxes.clear();
        const auto outcomes_before = outcomes().size();
        click("unit7.bin");
        ASSERT_EQ(ui->boxes.size(), 1u);
        EXPECT_EQ(ui->boxes.back().text, "Can't get model config data!");
        EXPECT_EQ(outcomes().size(), outcomes_before);
        // The log is not emptied between cases, but each reason is different, so a line left by an
        // earlier case cannot match.
        EXPECT_TRUE(memo_has((scratch.path() / "unit7.bin").string() + " " + c.reason + "\r\n"))
            << main_text();
        EXPECT_EQ(read("unit7.ini"), "[Public]\r\nVersion=previous\r\n");
    }
}

}  // namespace
}  // namespace kiv
