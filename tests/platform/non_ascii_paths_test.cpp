// Folders and files whose names are not ASCII, above the platform layer: the
// calibration file, the simulator's state file, firmware image files and the
// log file are written and read there, and messages name them in UTF-8.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "config/cali_commands.hpp"
#include "console/model_cfg_commands.hpp"
#include "fw_update_fixture.hpp"
#include "fwupdate/fw_update.hpp"
#include "kivlib_sim_fixture.hpp"
#include "kivtool_program_run.hpp"
#include "log/log.hpp"
#include "log_output.hpp"
#include "platform/input_file.hpp"
#include "platform/output_file.hpp"
#include "platform/path_text.hpp"
#include "sim_session.hpp"

namespace kiv {
namespace {

using platform::path_text;
using platform::utf8_path;

// German and Chinese in one name, and a character outside the Basic
// Multilingual Plane (a surrogate pair in UTF-16).
const char* const kWideFolderNames[] = {
    "Pr\xc3\xbc"
    "fung-\xe6\xa0\xa1\xe5\x87\x86",
    "bench \xf0\x9f\x99\x82"};

// The running test's name goes into the folder name, so two tests with the same `what` don't share
// a folder. current_test_info() is null outside a running test, so this may only be called from a
// test body or a fixture's construction.
std::string scratch_name(const char* what) {
    return std::string("wide-") + what + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// A folder of that name in `scratch`, created.
std::filesystem::path wide_folder(const test::ScratchDir& scratch, const std::string& name) {
    // utf8_path, not the std::string constructor of path: on Windows the latter would read the
    // bytes in the active code page and produce a different name.
    const auto folder = scratch.path() / utf8_path(name);
    // An existing folder is no error here, which lets a loop ask for the same folder again, as the
    // calibration test does for its second file form.
    std::filesystem::create_directories(folder);
    return folder;
}

// A failed read is recorded as a test failure, but the call still returns. ASSERT_TRUE can't be
// used in a function that returns a value, so the caller's own comparison runs on whatever was
// read.
std::string file_bytes(const std::filesystem::path& path) {
    std::string bytes, error;
    EXPECT_TRUE(platform::read_input_file(path, platform::kNoSizeLimit, bytes, &error)) << error;
    return bytes;
}

class WidePathModuleTest : public test::SimModuleTest {
protected:
    test::ScratchDir scratch{scratch_name("module")};
};

TEST_F(WidePathModuleTest, CalibrationFileIsWrittenThereAndLaidBackOverTheRecord) {
    // Each file form: the text form (version 6) and the INI form (version 10).
    const struct {
        // `keys` goes to the simulator's start as a JSON fragment, `extension` onto the file name,
        // so each pass pairs a version with its matching file form.
        const char* keys;
        const char* extension;
    } forms[] = {{R"("calibration_version": 6)", ".txt"}, {R"("calibration_version": 10)", ".ini"}};
    for (const char* name : kWideFolderNames) {
        for (const auto& form : forms) {
            SCOPED_TRACE(std::string(name) + " " + form.keys);
            start(form.keys);
            const auto file = wide_folder(scratch, name) / utf8_path(std::string(name) + form.extension);
            std::optional<kiv_cali_info> record;
            ASSERT_TRUE(save_cali_info(file, handle, &record)) << log_history();
            ASSERT_TRUE(record);
            // The file is opened again under the same path through the platform reader, so this
            // also shows that the save went to the non-ASCII name.
            EXPECT_FALSE(file_bytes(file).empty());
            bool file_error = false;
            // The callback only notes that it was called; its two arguments don't matter here. The
            // flag is checked apart from the return value, so a load that returns true after
            // reporting a file error still fails the test.
            EXPECT_TRUE(load_cali_info(handle, file, [&](auto, auto) { file_error = true; }))
                << log_history();
            EXPECT_FALSE(file_error);
        }
    }
}

TEST(WidePathNames, BinToTextNamesKeepTheFolderAndTheName) {
    const std::string folder = kWideFolderNames[0];
    const std::string file = std::string(kWideFolderNames[1]);
    // A chosen name that ends in .bin is the record itself, and one without an extension gets .bin
    // added. Both lead to the same .ini name in the same folder.
    const struct {
        std::string chosen, record, text;
    } cases[] = {
        {folder + "/" + file + ".bin", folder + "/" + file + ".bin", folder + "/" + file + ".ini"},
        {folder + "/" + file, folder + "/" + file + ".bin", folder + "/" + file + ".ini"},
    };
    for (const auto& c : cases) {
        const console::Bin2txtNames names = console::bin2txt_names(utf8_path(c.chosen));
        EXPECT_EQ(path_text(names.record), c.record);
        EXPECT_EQ(path_text(names.text), c.text);
    }
}

class WidePathSimTest : public ::testing::Test {
protected:
    test::ScratchDir scratch{scratch_name("sim")};
    platform::VirtualClock clock;
    // Declared after `clock`, which it refers to: members are destroyed in reverse order, so the
    // scoped use ends before the clock itself goes away.
    platform::ScopedClock use_clock{clock};
};

TEST_F(WidePathSimTest, StateFileIsSavedLoadedAndNamedInItsErrors) {
    for (const char* name : kWideFolderNames) {
        SCOPED_TRACE(name);
        const auto folder = wide_folder(scratch, name);
        const auto state = folder / utf8_path(std::string(name) + ".json");
        app::SimStartError start_error;
        std::string error;
        {
            // The inner block destroys this session before the next one starts on the same state
            // file. No such file exists yet at this point.
            auto session = app::SimSession::start({}, state, &start_error);
            ASSERT_TRUE(session) << start_error.text;
            session->simulator().module(0).state().flash[0] = 0x5A;
            ASSERT_TRUE(session->save(&error)) << error;
        }
        {
            auto session = app::SimSession::start({}, state, &start_error);
            ASSERT_TRUE(session) << start_error.text;
            // Nothing in this block sets the byte; it is expected to come back from the file that
            // the first session saved.
            EXPECT_EQ(session->simulator().module(0).state().flash[0], 0x5A);
        }
        std::string text = file_bytes(state);
        // Half of a JSON document lacks its closing brackets, so the start below has a file that
        // it can open but not parse.
        ASSERT_TRUE(platform::write_output_file(state, text.substr(0, text.size() / 2), &error)) << error;
        EXPECT_FALSE(app::SimSession::start({}, state, &start_error));
        // rfind with position 0 tests for a prefix: the fixed words and the UTF-8 path must match
        // exactly, while the parser's reason after the last colon is left open.
        EXPECT_EQ(start_error.text.rfind("cannot load the simulator state: " + path_text(state) + ": ", 0),
                  0u)
            << start_error.text;
    }
}

class WidePathFwUpdateTest : public test::FwUpdateTest {};

TEST_F(WidePathFwUpdateTest, ImageFileIsReadThereAndAMissingOneIsNamed) {
    for (const char* name : kWideFolderNames) {
        SCOPED_TRACE(name);
        // The module starts at 1.2.0330.4 in each pass, so the version expected after the update
        // can't be left over from the folder name tried before.
        start(R"("versions": {"normal": "1.2.0330.4", "update": "1.2.0330.4"})", 0x3001, false);
        const auto folder = wide_folder(dir, name);
        const auto image = folder / utf8_path(std::string(name) + ".bin");
        const auto bytes = test::ib::build_legacy_image(
            test::ib::default_legacy_image({"1.0.0000.1", "1.3.0101.1", "1.0.0000.1"}));
        std::string error;
        ASSERT_TRUE(test::ib::write_file(image, bytes, &error)) << error;
        log.clear();
        EXPECT_TRUE(fw_update_from_file(vid, pid, image, 0)) << log.text();
        // This is the second of the three version strings put into the image, and it differs from
        // the starting version, so a match means that the image's content arrived.
        EXPECT_EQ(module_version(1), "1.3.0101.1");

        // The file name is plain ASCII, but its folder isn't, so the message still has to carry
        // the non-ASCII part.
        const auto missing = folder / "missing.bin";
        log.clear();
        EXPECT_FALSE(fw_update_from_file(vid, pid, missing, 0));
        EXPECT_TRUE(logged("\r\nFail to open the file [" + path_text(missing) + "]\r\n")) << log.text();
    }
}

TEST(WidePathLog, LogFileIsWrittenThereAndAnUnwritableOneIsNamed) {
    test::ScratchDir scratch{scratch_name("log")};
    for (const char* name : kWideFolderNames) {
        SCOPED_TRACE(name);
        const auto file = wide_folder(scratch, name) / utf8_path(std::string(name) + ".log");
        std::string error;
        {
            // The inner block destroys the output before the file is read back below.
            app::LogOutput output(false);
            ASSERT_TRUE(output.open_file(file, &error)) << error;
            log_printf("Open the file [%s].\r\n", name);
        }
        // A text file: the system's line end.
#if defined(_WIN32)
        EXPECT_EQ(file_bytes(file), std::string("Open the file [") + name + "].\r\n");
#else
        EXPECT_EQ(file_bytes(file), std::string("Open the file [") + name + "].\n");
#endif

        // "no folder" is not created, so the open fails for want of a parent folder, whatever
        // rights the user has.
        const auto unwritable = scratch.path() / utf8_path(name) / "no folder" / "run.log";
        app::LogOutput output(false);
        EXPECT_FALSE(output.open_file(unwritable, &error));
        EXPECT_EQ(error, "cannot write the log file " + path_text(unwritable));
    }
    // Runs once both LogOutput objects of the last pass are gone.
    log_reset();
}

}  // namespace
}  // namespace kiv
