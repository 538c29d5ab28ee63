// The update command: the two buttons through the recorder UI port, the run
// from a file, and the stage that opens the module and settles the type.
#include "console/fw_update_command.hpp"

#include <gtest/gtest.h>

#include "console/form1.hpp"
#include "console_recorder_ui.hpp"
#include "fw_update_fixture.hpp"
#include "fwupdate/fw_update.hpp"
#include "log/log.hpp"

namespace kiv {
namespace {

constexpr const char* kDone = "Update kiv firmware done.\r\n";
constexpr const char* kFailed = "Fail to update kiv firmware.\r\n";

// Puts the console's main window on top of the update fixture, so a click runs against the same
// simulated module, log and scratch folder that the base class prepares.
class FwUpdateCommandTest : public test::FwUpdateTest {
protected:
    void TearDown() override {
        // The form goes first, while what the base class set up is still there for it.
        form.reset();
        FwUpdateTest::TearDown();
    }
    // The main window of the console, its buttons captioned as in the layout.
    void open_console() {
        ui.texts["Button8"] = "FW Update Normal";
        ui.texts["Button15"] = "FW Update Builder";
        form = std::make_unique<console::Form1>(ui, console::Form1::Options{.start_timer = false});
        form->FormCreate();
        kiv_close_dev(handle);  // the command finds the module itself
        // Marks the fixture's handle as closed, so that later code does not take it for an open
        // one.
        handle = kInvalidHandle;
    }
    // Uses EXPECT because an ASSERT cannot stand in a function that returns a value. After a
    // failed write the path is still returned, and the update then fails on it.
    std::filesystem::path write_image(const test::ib::Bytes& bytes, const std::string& name = "image.bin") {
        std::string error;
        EXPECT_TRUE(test::ib::write_file(dir.path() / name, bytes, &error)) << error;
        return dir.path() / name;
    }

    test::RecorderUi ui;
    std::unique_ptr<console::Form1> form;
};

TEST_F(FwUpdateCommandTest, BothButtonsUpdateAndLeaveAnEmptyHistory) {
    // Put in place once, before the loop, and used with the modules that start() sets up for both
    // buttons.
    put_flash_builder(test::ib::build_flash_builder_file(builder_parts()));
    for (const char* button : {"Button8", "Button15"}) {
        SCOPED_TRACE(button);
        start();
        open_console();
        // The image carries a version of its own choosing, so finding that version on the module
        // below shows that this file's code was written.
        ui.files.push_back(write_image(file_bytes(parts("2.5.0101.3"))));
        ASSERT_TRUE(form->click(button));
        ASSERT_EQ(ui.outcomes(), std::vector<std::string>{kDone}) << log.text();
        EXPECT_EQ(ui.dialogs, std::vector<std::string>{"open_bin_file"});
        EXPECT_EQ(log_history(), "");
        EXPECT_EQ(module_version(1), "2.5.0101.3");
        EXPECT_TRUE(state().code_verified);
        // An equality, not a plain check: the line must be there for Button15 and must be missing
        // for Button8.
        EXPECT_EQ(logged("-> Flash Layout\r\n"), std::string(button) == "Button15");
        EXPECT_EQ(sim->open_handles(), 0u);
        // The recorder lives through both passes. Without this the second button would see the
        // first one's outcome and dialog too.
        ui.recorder(console::Window::main).appended.clear();
        ui.dialogs.clear();
    }
}

TEST_F(FwUpdateCommandTest, NoModuleFailsWithoutTheDialog) {
    start(R"("interface_flags": 0)", 0x3008, false);
    open_console();
    // The search for a module comes before the question for a file, so the operator is not asked
    // to choose an image that could not be used.
    form->Button8Click(ops::UpdateKind::normal_code);
    EXPECT_EQ(ui.outcomes(), std::vector<std::string>{kFailed});
    EXPECT_TRUE(ui.dialogs.empty());
    EXPECT_EQ(log_history(), "");
}

TEST_F(FwUpdateCommandTest, CancelledDialogChangesNothing) {
    start();
    open_console();
    // An empty optional stands for a cancelled dialog. That is no failure: neither outcome line is
    // written and no report is sent.
    ui.files.push_back(std::nullopt);
    form->Button8Click(ops::UpdateKind::normal_code);
    EXPECT_TRUE(ui.outcomes().empty());
    EXPECT_EQ(reports(), 0u);
}

// The button decides the update, whatever its caption says: before, a caption
// naming neither "Normal" nor "Builder" refused the update after the dialog.
TEST_F(FwUpdateCommandTest, TheButtonNotItsCaptionDecidesTheUpdate) {
    put_flash_builder(test::ib::build_flash_builder_file(builder_parts()));
    for (const char* button : {"Button8", "Button15"}) {
        SCOPED_TRACE(button);
        start();
        open_console();
        // Must follow open_console(), which sets both captions and would overwrite this one.
        ui.texts[button] = "FW Update";
        ui.files.push_back(write_image(file_bytes(parts())));
        ASSERT_TRUE(form->click(button));
        EXPECT_EQ(ui.outcomes(), std::vector<std::string>{kDone}) << log.text();
        EXPECT_TRUE(logged(std::string(button) == "Button8" ? "-> Normal\r\n" : "-> Flash Layout\r\n"))
            << log.text();
        ui.recorder(console::Window::main).appended.clear();
    }
}

TEST_F(FwUpdateCommandTest, MissingFileNamesItsFullPath) {
    start();
    open_console();
    // The dialog hands over a relative path, so the full path expected in the log can come only
    // from the command's own conversion.
    const auto missing = std::filesystem::relative(dir.path() / "nothing.bin");
    // On Windows no relative path leads to another drive.
    if (missing.empty()) GTEST_SKIP() << "the scratch folder is on another drive than the working folder";
    ui.files.push_back(missing);
    form->Button8Click(ops::UpdateKind::normal_code);
    EXPECT_EQ(ui.outcomes(), std::vector<std::string>{kFailed});
    EXPECT_TRUE(logged("\r\nFail to open the file [" + std::filesystem::absolute(missing).string() + "]\r\n"))
        << log.text();
    EXPECT_EQ(reports(), 0u);
}

TEST_F(FwUpdateCommandTest, LegacyModuleRefusesTheFlashLayoutBeforeReadingTheFile) {
    start({}, 0x3001);
    open_console();
    // Not even an image: the refusal comes before the file is read.
    ui.files.push_back(write_image({1, 2, 3}));
    form->Button8Click(ops::UpdateKind::flash_layout);
    EXPECT_EQ(ui.outcomes(), std::vector<std::string>{kFailed});
    char line[64];
    std::snprintf(line, sizeof line, "vid=0x%04x, pid=0x3001 don't flash layout update.\r\n",
                  kModuleVendorId);
    EXPECT_TRUE(logged(line)) << log.text();
    // Reading an image would log its firmware header, so the missing line shows that the refusal
    // came first.
    EXPECT_FALSE(logged("firmware header"));
    EXPECT_EQ(reports(), 0u);
}

TEST_F(FwUpdateCommandTest, ImageForAnotherProductNeverOpensTheModule) {
    start();
    open_console();
    auto p = parts();
    // The rest of the image stays as parts() gives it, so the product in the model configuration
    // record is what the comparison trips over.
    p.model_config.bytes = test::ib::model_cfg_record(0x102, kModuleVendorId, 0x3009, 0x1000);
    ui.files.push_back(write_image(file_bytes(p)));
    form->Button8Click(ops::UpdateKind::normal_code);
    EXPECT_EQ(ui.outcomes(), std::vector<std::string>{kFailed});
    EXPECT_TRUE(logged("Failed to compare vid/pid with file\r\n"));
    EXPECT_EQ(reports(), 0u);
}

// Calls the stage directly, without the console: type 2 is accepted and settles on the normal
// update, type 7 is refused.
TEST_F(FwUpdateCommandTest, UpdateTypeIsSettledOnTheOpenedModule) {
    struct Case {
        int type;
        const char* expected;
        bool ok;
    };
    for (const Case& c :
         {Case{2, "Check the update type ----------------------------------\r\nCheck the FW mode ", true},
          Case{7, "Check the update type ", false}}) {
        SCOPED_TRACE(c.type);
        start();
        // The stage opens the module itself. With the fixture's handle closed first, the count of
        // 0 below shows that the stage closes its own handle after a success and after a refusal.
        kiv_close_dev(handle);
        handle = kInvalidHandle;
        auto image = load(parts());
        EXPECT_EQ(check_update_type(vid, pid, *image, c.type), c.ok) << log.text();
        // rfind with position 0 matches only at the start, so this checks that the log begins with
        // the text. A match further down does not count.
        EXPECT_EQ(log.text().rfind(std::string("-----------------------\r\n") + c.expected, 0), 0u)
            << log.text();
        EXPECT_TRUE(logged(c.ok ? "-> Normal\r\n" : "Fail to check the update type\r\n")) << log.text();
        EXPECT_EQ(sim->open_handles(), 0u);
    }
}

TEST_F(FwUpdateCommandTest, NoModuleToOpen) {
    start(R"("interface_flags": 0)", 0x3008, false);
    // The image is a loadable one, so what fails here is opening the module.
    auto image = load(parts());
    EXPECT_FALSE(check_update_type(vid, pid, *image, 0));
    EXPECT_TRUE(logged("Fail to open the USB HID device.\r\n"));
}

}  // namespace
}  // namespace kiv
