// The calibration and model configuration operations on the simulator: what
// their outcomes say for each refusal and failure (code, sentence, console
// lines, files written, the restore that would follow a failed write), and
// that a refused write leaves the module's record as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cali_test_support.hpp"
#include "codec/bytes.hpp"
#include "config/algo_param.hpp"
#include "kivlib/dev_info.hpp"
#include "kivtool_program_run.hpp"
#include "log/log.hpp"
#include "ops/calibration.hpp"
#include "ops/model_config.hpp"
#include "ops/session.hpp"
#include "platform/clock.hpp"
#include "platform/hid_backend.hpp"
#include "platform/program_dir.hpp"
#include "platform/stop_request.hpp"
#include "platform/wall_time.hpp"
#include "sim/module.hpp"
#include "sim/simulator.hpp"
#include "watched_backend.hpp"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using ops::ErrorCode;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;
using Paths = std::vector<fs::path>;

// Fixture that runs the calibration and model configuration operations against one simulated
// module. start() builds the module and a session, the test calls an operation with files in a
// scratch directory, then compares the outcome with the simulator's own memory. The program
// directory, the placeholder permission and the timestamp are process-wide, so SetUp sets them and
// TearDown puts them back for the tests that follow.
class OpsRecordsTest : public ::testing::Test {
protected:
    // The pinned timestamp is what makes backup file names predictable: backup() below spells the
    // same 20261215-224614, so the two must change together.
    void SetUp() override {
        log_reset();
        platform::set_program_dir(KIV_BIN_DIR);  // the shipped definition file, our placeholder
        allow_placeholder_algo_param_def(true);  // as on the simulated module
        platform::set_local_timestamp("20261215-224614");
    }
    // The session goes before the backend it was used with, and the process-wide settings are
    // cleared so that no later test in this program inherits them.
    void TearDown() override {
        platform::set_local_timestamp(std::nullopt);
        allow_placeholder_algo_param_def(false);
        platform::set_program_dir({});
        session.reset();
        use_backend.reset();
        log_reset();
    }

    // One module with the scenario keys `keys`; "none" for an empty bus.
    void start(const std::string& keys = {}) {
        // Released first because the assignment to sim below destroys the previous simulator, and
        // the scoped backend still refers to that simulator's backend.
        use_backend.reset();
        session = std::make_unique<ops::Session>();
        // The keys are pasted as they are into the device's JSON object, so they must be valid
        // members without outer braces. For example, "calibration_version": 10 gives {"devices":
        // [{"calibration_version": 10}]}, and the default empty text gives one module with no keys
        // set.
        const std::string json = keys == "none" ? R"({"devices": []})" : R"({"devices": [{)" + keys + "}]}";
        std::string error;
        sim = sim::Simulator::from_json(json, &error);
        ASSERT_TRUE(sim) << error;
        use_backend = std::make_unique<platform::ScopedHidBackend>(sim->backend());
    }
    // Reads the 8192 record bytes straight from the simulated flash, not through the operations
    // under test, so a wrong outcome cannot hide a changed record. The result is a copy: one taken
    // before a Set stays as it was.
    Bytes cali_record() { return test::cali_area_bytes(sim->module(0).state().flash, 8192); }
    // The same independent view for the model configuration: a copy of the 4096 bytes that start
    // at its offset in the simulated device information area.
    Bytes model_record() {
        const auto& area = sim->module(0).state().device_info;
        return Bytes(area.begin() + dev_info_off::model_config,
                     area.begin() + dev_info_off::model_config + 4096);
    }
    fs::path at(const std::string& name) { return dir.path() / name; }
    std::string text(const std::string& name) { return test::read_text_file(at(name)); }
    // A file that does not exist reads as empty, so comparing its bytes with a real record fails
    // the test instead of raising an error.
    Bytes bytes(const std::string& name) {
        const std::string t = text(name);
        return Bytes(t.begin(), t.end());
    }
    // The file with its first `from` replaced by `to`.
    void edit(const std::string& name, const std::string& from, const std::string& to) {
        // Goes through text(), which reads in binary mode, so the \r\n line ends survive the
        // rewrite. If the wanted text is not there the test fails here, instead of going on with
        // an unedited file.
        std::string t = text(name);
        const auto where = t.find(from);
        ASSERT_NE(where, std::string::npos) << from;
        dir.write(name, t.replace(where, from.size(), to));
    }
    // The path a write picks for its backup when the caller names none. For example, "cali_v10"
    // gives backups/1209-3008_cali_v10_20261215-224614.bin, where 1209-3008 is the simulated
    // module's vendor and product.
    fs::path backup(const std::string& kind_and_version) {
        return at("backups") / ("1209-3008_" + kind_and_version + "_20261215-224614.bin");
    }

    // Declaration order matters, since members are destroyed in reverse: the session and scoped
    // backend go before the simulator, the scoped clock before its clock, and the directory last.
    test::ScratchDir dir{"ops-records"};
    platform::VirtualClock clock;
    platform::ScopedClock use_clock{clock};
    std::unique_ptr<sim::Simulator> sim;
    std::unique_ptr<platform::ScopedHidBackend> use_backend;
    std::unique_ptr<ops::Session> session;
};

// A Get takes the path of the readable form and, optionally, a second path for the raw record. The
// four parts cover a version with a file form, one without, a target that cannot be written, and
// an empty bus.
TEST_F(OpsRecordsTest, CalibrationGetNamesWhatItWroteAndWhyItWroteNothing) {
    start(R"("calibration_version": 10)");
    auto got = ops::get_calibration(*session, at("cali.ini"), at("cali.bin"));
    ASSERT_TRUE(got.ok()) << got.outcome.message;
    EXPECT_EQ(got.outcome.lines, Lines{"Get calibrated data done.\r\n"});
    EXPECT_EQ(got.outcome.files_written, (Paths{at("cali.ini"), at("cali.bin")}));
    ASSERT_TRUE(got.value.record);
    // Byte 2 of the record holds its version, the same byte that the restore test further down
    // overwrites to make a record of another version.
    EXPECT_EQ((*got.value.record)[2], 10);
    // rfind with position 0 tests for a prefix: it returns 0 on a match at the very start and does
    // not search further.
    EXPECT_EQ(text("cali.ini").rfind("[calibration]\r\nlength=8192\r\nversion=10\r\n", 0), 0u);
    EXPECT_EQ(bytes("cali.bin"), cali_record());

    // A record without a file form: no file, the record as read still saved.
    start(R"("calibration_version": 8)");
    got = ops::get_calibration(*session, at("v8.txt"), at("v8.bin"));
    EXPECT_EQ(got.outcome.error, ErrorCode::file_does_not_fit);
    EXPECT_EQ(got.outcome.message, "The module's calibration record is version 8, which has no file form.");
    EXPECT_EQ(got.outcome.lines,
              (Lines{"Fail to get version string.\r\n", "Fail to get calibrated file.\r\n"}));
    EXPECT_EQ(got.outcome.files_written, Paths{at("v8.bin")});
    EXPECT_FALSE(fs::exists(at("v8.txt")));

    // A target that cannot be a file: refused before the module is read.
    fs::create_directory(at("folder"));
    got = ops::get_calibration(*session, at("folder"));
    EXPECT_EQ(got.outcome.error, ErrorCode::io_error);
    EXPECT_EQ(got.outcome.message, "cannot write " + at("folder").string() + ": it is a directory.");
    // The missing record is the evidence that the target was checked first: the module is present
    // and readable here, so a Get that had read it would have had a record to return.
    EXPECT_FALSE(got.value.record);
    EXPECT_TRUE(got.outcome.files_written.empty());

    start("none");
    got = ops::get_calibration(*session, at("none.txt"));
    EXPECT_EQ(got.outcome.error, ErrorCode::no_module);
    EXPECT_EQ(got.outcome.lines, Lines{"Fail to get calibrated data.\r\n"});
}

// Each refusal has its code and sentence; nothing reaches the module and no backup is made.
TEST_F(OpsRecordsTest, CalibrationSetRefusalsSayWhyAndLeaveTheRecord) {
    // file_refused tells whose fault the refusal is: true when the chosen file is missing or in
    // the wrong form, false when the module's record version or the backup stands in the way.
    struct Case {
        const char* what;
        const char* keys;
        std::string file;  // empty: no such file; "text": the text form; "backups in the way": the Get's file
        ErrorCode error;
        std::string message;
        bool file_refused;
    };
    const Case cases[] = {
        {"no file", R"("calibration_version": 10)", "", ErrorCode::file_unreadable,
         "cannot read " + at("set.txt").string() + ": No such file or directory.", true},
        {"the other form", R"("calibration_version": 10)", "text", ErrorCode::file_does_not_fit,
         "set.txt is in the text form, but the module's calibration record (version 10) is read in the INI "
         "form",
         true},
        {"a record that is read only", R"("calibration_version": 5)", "[calibration]\r\nnf_profile=5\r\n",
         ErrorCode::file_does_not_fit,
         "The module's calibration record is version 5, which can be read but not written.", false},
        {"no backup", R"("calibration_version": 10)", "backups in the way", ErrorCode::io_error,
         "The module's calibration record could not be saved before the write, so nothing was written: "
         "cannot "
         "make the backup folder ",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last case leaves a plain file called backups, and the first needs set.txt to be
        // absent, so both are cleared before the case sets up its own. Removing something that
        // does not exist is no error here.
        fs::remove_all(at("backups"));
        fs::remove(at("set.txt"));
        start(c.keys);
        const Bytes before = cali_record();
        if (c.file == "text") {
            // Valid in itself, but a version 10 record is read in the INI form, so it is the form
            // that gets this file refused and not its contents.
            dir.write("set.txt", test::zero_text_form_file());
        } else if (c.file == "backups in the way") {
            // The Get's own file passes the checks on form and version, so the Set gets as far as
            // the backup. It also shows that the form does not depend on the extension: this is an
            // INI form file named set.txt.
            ASSERT_TRUE(ops::get_calibration(*session, at("set.txt")).ok());
            dir.write("backups", "a file where the folder would go");
        } else if (!c.file.empty()) {
            dir.write("set.txt", c.file);
        }
        const auto set = ops::set_calibration(*session, at("set.txt"));
        EXPECT_EQ(set.outcome.error, c.error);
        // A search and not an equality, because some expected sentences are just the fixed part:
        // after "cannot make the backup folder " comes text that depends on the machine.
        EXPECT_NE(set.outcome.message.find(c.message), std::string::npos) << set.outcome.message;
        EXPECT_EQ(set.outcome.lines, Lines{"Fail to set calibrated data.\r\n"});
        EXPECT_EQ(set.value.file_refused, c.file_refused);
        EXPECT_FALSE(set.value.write_began);
        EXPECT_TRUE(set.value.backup.empty());
        EXPECT_TRUE(set.outcome.files_written.empty());
        EXPECT_EQ(set.outcome.next, "");
        EXPECT_EQ(cali_record(), before);
        // Asks for a directory and not for mere existence, since in the last case a plain file of
        // that name is there on purpose.
        EXPECT_FALSE(fs::is_directory(at("backups")));
    }
}

// Both ends of a write that has begun. With the module's check made to fail, the outcome must name
// the backup and the command that restores it. Without the fault, the write succeeds, suggests no
// next step, and its backup is then used to put the old record back.
TEST_F(OpsRecordsTest, CalibrationWriteNamesItsBackupAndAFailedOneItsRestore) {
    start(R"("calibration_version": 10, "faults": {"fail_checks": ["calibration"]})");
    ASSERT_TRUE(ops::get_calibration(*session, at("cali.ini"), at("before.bin")).ok());
    // One changed value, 786 to 5, makes the file differ from the module's record, so a successful
    // write can be told from one that did nothing.
    edit("cali.ini", "nf_profile=786", "nf_profile=5");
    const auto refused = ops::set_calibration(*session, at("cali.ini"));
    EXPECT_EQ(refused.outcome.error, ErrorCode::module_refused);
    EXPECT_EQ(
        refused.outcome.message,
        "The module did not take the calibration record: the write or the module's check of it failed.");
    EXPECT_EQ(refused.outcome.lines, Lines{"Fail to set calibrated data.\r\n"});
    EXPECT_TRUE(refused.value.write_began);
    EXPECT_EQ(refused.value.backup, backup("cali_v10"));
    EXPECT_EQ(refused.outcome.files_written, Paths{backup("cali_v10")});
    EXPECT_EQ(refused.outcome.next, "restore_calibration " + backup("cali_v10").string());
    // The backup must equal the raw record fetched before the edit; a backup taken after the write
    // began would hold the new value.
    EXPECT_EQ(bytes("backups/1209-3008_cali_v10_20261215-224614.bin"), bytes("before.bin"));

    start(R"("calibration_version": 10)");
    ASSERT_TRUE(ops::get_calibration(*session, at("cali.ini"), at("before.bin")).ok());
    edit("cali.ini", "nf_profile=786", "nf_profile=5");
    // The first of the two option paths names the backup file itself, so mine.bin takes the place
    // of the time-stamped name under backups. The restores below leave it empty and fill in the
    // second path instead.
    const auto set = ops::set_calibration(*session, at("cali.ini"), {at("mine.bin"), {}});
    ASSERT_TRUE(set.ok()) << set.outcome.message;
    EXPECT_EQ(set.outcome.lines, Lines{"Set Calibration Done.\r\n"});
    EXPECT_EQ(set.outcome.message,
              "The module verified the calibration record; its record as it was is saved in " +
                  at("mine.bin").string() + ".");
    EXPECT_EQ(set.outcome.files_written, Paths{at("mine.bin")});
    EXPECT_EQ(set.outcome.next, "");
    // Checks that the write changed the record. Without this, the last comparison of the test
    // would pass even if the restore did nothing.
    ASSERT_NE(cali_record(), bytes("before.bin"));

    // The record saved as read puts it back; one of another version is refused.
    Bytes other = bytes("mine.bin");
    // Changes the version from 10 to 9 and leaves the length at 8192, so the version alone makes
    // the saved record unfit.
    other[2] = 9;
    const auto misfit = ops::restore_calibration(*session, other, {{}, at("restores")});
    EXPECT_EQ(misfit.outcome.error, ErrorCode::file_does_not_fit);
    EXPECT_EQ(
        misfit.outcome.message,
        "The saved calibration record (length 8192, version 9) does not fit the module's record (length "
        "8192, version 10).");
    // The refusal comes before any backup is made, so the location given for it has not been
    // created.
    EXPECT_FALSE(fs::exists(at("restores")));
    const auto restored = ops::restore_calibration(*session, bytes("mine.bin"), {{}, at("restores")});
    ASSERT_TRUE(restored.ok()) << restored.outcome.message;
    EXPECT_EQ(restored.outcome.lines, Lines{"Set Calibration Done.\r\n"});
    EXPECT_EQ(cali_record(), bytes("before.bin"));
}

// The stop is already pending when the Set starts. The file is edited and valid, so the stop is
// the one reason left for the Set to end without a write, and it ends before a backup folder is
// made.
TEST_F(OpsRecordsTest, CalibrationStopBeforeTheWriteIsInterruptedWithNothingWritten) {
    start(R"("calibration_version": 10)");
    ASSERT_TRUE(ops::get_calibration(*session, at("cali.ini")).ok());
    edit("cali.ini", "nf_profile=786", "nf_profile=5");
    const Bytes before = cali_record();
    session->request_stop();
    const auto set = ops::set_calibration(*session, at("cali.ini"));
    EXPECT_EQ(set.outcome.error, ErrorCode::interrupted);
    EXPECT_FALSE(set.value.write_began);
    EXPECT_EQ(cali_record(), before);
    EXPECT_FALSE(fs::exists(at("backups")));
}

// Two stops at any exchange of a Set before its write: the work was stopped
// on request, whatever step it was in; the firmware is not to blame.
TEST_F(OpsRecordsTest, ASetAbortedBeforeItsWriteSaysItWasStopped) {
    struct Case {
        const char* keys;
        bool model_config;
        const char* file;
    };
    // One round for each kind of record. The flag picks the Get and Set to use, and the file is
    // the Get's own, unedited, so nothing but the stop can refuse it.
    for (const Case& c : {Case{R"("calibration_version": 10)", false, "cali.ini"},
                          Case{R"("model_config_version": "0x103")", true, "model_config.ini"}}) {
        SCOPED_TRACE(c.file);
        start(c.keys);
        ASSERT_TRUE(c.model_config ? ops::get_model_config(*session, at(c.file)).ok()
                                   : ops::get_calibration(*session, at(c.file)).ok());
        std::set<std::string> said;
        // Moves the stop one exchange further each round: at the first exchange, then the second,
        // and so on. There is no upper bound in the header; the loop ends at the break below.
        for (int stop_at = 1;; ++stop_at) {
            SCOPED_TRACE(stop_at);
            int exchanges = 0;
            // Wraps the simulator's backend to count the exchanges of this one Set. Both stop
            // requests are made inside the same exchange, so the second is pending before the
            // operation can react to the first.
            test::WatchedBackend watched(sim->backend(), [&](bool, const std::uint8_t*) {
                if (++exchanges == stop_at) platform::request_stop(), platform::request_stop();
            });
            // Declared after the backend it installs, so it is destroyed first at the end of the
            // round and does not outlast it.
            const platform::ScopedHidBackend use_watched(watched);
            const auto set = c.model_config ? ops::set_model_config(*session, at(c.file))
                                            : ops::set_calibration(*session, at(c.file));
            // The stop is process-wide. It is cleared before the break as well as before the next
            // round, or the following operation would start out stopped.
            platform::clear_stop();
            // Two ways to be done: the write had begun, or the Set finished in fewer exchanges
            // than stop_at, so the stop was not requested at all. Until then the record is
            // untouched, which lets the next round start from the same state.
            if (set.value.write_began || exchanges < stop_at) break;  // the stops came only once it wrote
            EXPECT_EQ(set.outcome.error, ErrorCode::interrupted) << set.outcome.message;
            EXPECT_EQ(set.outcome.message.find("firmware"), std::string::npos) << set.outcome.message;
            said.insert(set.outcome.message);
        }
        // Guards against a loop that breaks in its first round, which would leave no message for
        // the check below to look at.
        EXPECT_FALSE(said.empty());
        for (const std::string& message : said)
            EXPECT_NE(message.find("topped on request"), std::string::npos)
                << message;  // "Stopped", "stopped"
    }
}

TEST_F(OpsRecordsTest, CalibrationDiffListsTheEditAndRefusesAsTheSetDoes) {
    start(R"("calibration_version": 10)");
    ASSERT_TRUE(ops::get_calibration(*session, at("cali.ini")).ok());
    edit("cali.ini", "nf_profile=786", "nf_profile=5");
    const auto diff = ops::diff_calibration(*session, at("cali.ini"));
    ASSERT_TRUE(diff.ok()) << diff.outcome.message;
    EXPECT_TRUE(diff.outcome.lines.empty());
    // A change holds the key, the module's present value and the file's value, in that order: 786
    // is still in the module, 5 is what a Set would write.
    EXPECT_EQ(diff.value.changes, (std::vector<cali_change>{{"nf_profile", "786", "5"}}));

    dir.write("text.txt", test::zero_text_form_file());
    const auto refused = ops::diff_calibration(*session, at("text.txt"));
    EXPECT_EQ(refused.outcome.error, ErrorCode::file_does_not_fit);
    EXPECT_TRUE(refused.value.file_refused);
    EXPECT_TRUE(refused.outcome.lines.empty());
}

// Covers a Get that writes its three files, a target that is a directory, and a Get with no
// parameter definitions to build the text from.
TEST_F(OpsRecordsTest, ModelConfigGetNamesEveryFileAndWhyItWroteNone) {
    start(R"("model_config_version": "0x113")");
    auto got = ops::get_model_config(*session, at("unit.ini"), at("unit.bin"));
    ASSERT_TRUE(got.ok()) << got.outcome.message;
    EXPECT_EQ(got.outcome.lines, Lines{"Generate model configuration File OK!\r\n"});
    EXPECT_EQ(got.value.version, 0x113);
    EXPECT_EQ(got.value.bin, ModelCfgBinFile::saved);
    // The comparison includes the order. The third file, model_config.bin, was not asked for by
    // name: the Get puts it beside the INI file with the same bytes as the raw copy.
    EXPECT_EQ(got.outcome.files_written, (Paths{at("unit.bin"), at("unit.ini"), at("model_config.bin")}));
    EXPECT_EQ(bytes("unit.bin"), model_record());
    EXPECT_EQ(bytes("model_config.bin"), model_record());

    fs::create_directory(at("folder"));
    got = ops::get_model_config(*session, at("folder"));
    EXPECT_EQ(got.outcome.error, ErrorCode::io_error);
    EXPECT_EQ(got.outcome.message, "cannot write " + at("folder").string() + ": it is a directory.");
    EXPECT_EQ(got.outcome.lines, Lines{"Fail to get model configuration.\r\n"});

    // Without the parameter definitions there is no text form.
    platform::set_program_dir(dir.path());
    // The program directory now points at the scratch directory, which holds no
    // algo_param_def.ini, so the definitions cannot be found. The fixture sets the directory again
    // for the next test.
    got = ops::get_model_config(*session, at("none.ini"));
    EXPECT_EQ(got.outcome.error, ErrorCode::file_unreadable);
    EXPECT_EQ(got.outcome.message.rfind("The algorithm parameter definitions could not be loaded: ", 0), 0u)
        << got.outcome.message;
    EXPECT_EQ(got.outcome.lines, Lines{"Fail to get model configuration.\r\n"});
    EXPECT_FALSE(fs::exists(at("none.ini")));
}

TEST_F(OpsRecordsTest, ModelConfigSetRefusalsSayWhyAndLeaveTheRecord) {
    // Here file_refused is true just for a file that is missing or is no INI file at all. A
    // readable INI file that does not suit the module's record, such as one with a key missing, is
    // reported with false.
    struct Case {
        const char* what;
        std::string keys;  // beside the record version 0x113
        // Empty: no such file; "edit": the Get's file without its VID; "get": the Get's file as it is.
        std::string file;
        ErrorCode error;
        std::string message;
        bool file_refused;
        bool real_module = false;  // the placeholder's parameter names count as guesses
    };
    const std::string name = at("set.ini").string();
    const std::string v113 = R"("model_config_version": "0x113")";
    // The cases go from the file itself, through its fit with the record, to what the module or
    // the definitions cannot support. In the 305-byte case the firmware would replace the other
    // 3791 of the 4096 bytes with 0xFF, so the write is refused although the file is valid. In the
    // next one, device version 0x00020003 is reported as 0x0203.
    const Case cases[] = {
        {"no file", v113, "", ErrorCode::file_unreadable,
         "Cannot open " + name + ": it does not exist. Nothing was written to the module.", true},
        {"no INI file", v113, "garbage\r\n", ErrorCode::file_does_not_fit,
         name + " is not a model configuration file: it has no [section] line. Nothing was written to the "
                "module.",
         true},
        {"another version's sections", v113, "[model configuration]\r\nlength=4096\r\n",
         ErrorCode::file_does_not_fit,
         name + " does not fit the module's record (version 0x113): it has none of the sections ", false},
        {"a key missing", v113, "edit", ErrorCode::file_does_not_fit,
         name + ": Public / VID is missing or not accepted. Nothing was written to the module.", false},
        {"firmware that writes 305 bytes", v113 + R"(, "versions": {"normal": "2.2.1103.0"})", "get",
         ErrorCode::file_does_not_fit,
         "A model configuration of record version 0x113 (4096 bytes) cannot be written to this module: its "
         "normal code 2.2.1103.0 is older than 2.2.1103.1 and writes only the first 305 bytes, with 0xFF "
         "over "
         "the rest. Nothing was written.",
         false},
        {"a device version without a block",
         R"("model_config_version": "0x102", "device_version": "0x00020003")", "get",
         ErrorCode::file_does_not_fit,
         "The module's device version 0x0203 names no algorithm parameter block for a version 0x102 record.",
         false},
        // A refused query names no device version: neither 0x0101 nor a file that does not fit.
        {"a device version refused",
         R"("model_config_version": "0x102", "faults": {"refuse_device_version": true})", "get",
         ErrorCode::io_error,
         "The module's device version could not be read, so no algorithm parameter block can be built for "
         "its "
         "version 0x102 record. Nothing was written.",
         false},
        {"guessed parameter names", R"("model_config_version": "0x102", "device_version": "0x00010004")",
         "get", ErrorCode::file_does_not_fit,
         "The algorithm parameter names in " + (fs::path(KIV_BIN_DIR) / "algo_param_def.ini").string() +
             " are the program's placeholder, not the product's: a version 0x102 module would get an "
             "algorithm "
             "block built from guessed names.",
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(at("set.ini"));
        start(c.keys);
        // Off for the last case, which has to see the placeholder definitions refused as they
        // would be on a real module. Set in each round, so one case's choice does not carry over
        // to another.
        allow_placeholder_algo_param_def(!c.real_module);
        const Bytes before = model_record();
        if (c.file == "edit" || c.file == "get") {
            // The Get has to succeed even where the Set will be refused, including with a refused
            // device version or with placeholder names not allowed: those conditions stop the
            // writing, not the reading.
            ASSERT_TRUE(ops::get_model_config(*session, at("set.ini")).ok());
            // Renaming the key keeps the section and the value but leaves VID missing, which is
            // what the expected sentence reports.
            if (c.file == "edit") edit("set.ini", "VID=", "VendorID=");
        } else if (!c.file.empty()) {
            dir.write("set.ini", c.file);
        }
        const auto set = ops::set_model_config(*session, at("set.ini"));
        EXPECT_EQ(set.outcome.error, c.error);
        // Compares the start of the message, because some cases give just the opening of a
        // sentence, such as the one that goes on to list the sections.
        EXPECT_EQ(set.outcome.message.rfind(c.message, 0), 0u) << set.outcome.message;
        EXPECT_EQ(set.outcome.lines, Lines{"Data is error."});
        EXPECT_EQ(set.value.file_refused, c.file_refused);
        EXPECT_FALSE(set.value.write_began);
        EXPECT_TRUE(set.outcome.files_written.empty());
        EXPECT_EQ(model_record(), before);
        EXPECT_FALSE(fs::exists(at("backups")));
    }
}

// The module accepts the start of the write and then fails its check, so the outcome must carry
// the backup and the restore command. A restore of a record with another version is then refused
// before it writes.
TEST_F(OpsRecordsTest, ModelConfigWriteTheModuleRefusesNamesTheRestore) {
    start(R"("model_config_version": "0x113", "faults": {"fail_checks": ["model_config"]})");
    ASSERT_TRUE(ops::get_model_config(*session, at("unit.ini"), at("before.bin")).ok());
    edit("unit.ini", "SerialNumber=0x1234", "SerialNumber=0x4321");
    const auto set = ops::set_model_config(*session, at("unit.ini"));
    EXPECT_EQ(set.outcome.error, ErrorCode::module_refused);
    EXPECT_EQ(set.outcome.message, "The module did not take the model configuration record.");
    EXPECT_EQ(set.outcome.lines, Lines{"Data is error."});
    EXPECT_TRUE(set.value.write_began);
    EXPECT_EQ(set.value.version, 0x113);
    EXPECT_EQ(set.outcome.files_written, Paths{backup("model_config_v0x113")});
    EXPECT_EQ(set.outcome.next, "restore_model_config " + backup("model_config_v0x113").string());
    EXPECT_EQ(bytes("backups/1209-3008_model_config_v0x113_20261215-224614.bin"), bytes("before.bin"));

    Bytes other = bytes("before.bin");
    // The version is the little-endian 16-bit value at offset 2, so 0x112 is stored as the bytes
    // 12 01. The length stays 4096, which leaves the version as the one mismatch.
    codec::put_u16le(other, 2, 0x112);
    const auto misfit = ops::restore_model_config(*session, other);
    EXPECT_EQ(misfit.outcome.error, ErrorCode::file_does_not_fit);
    EXPECT_EQ(
        misfit.outcome.message,
        "The saved record (version 0x112, length 4096) does not fit the module's record (version 0x113, "
        "length 4096). Nothing was written.");
    EXPECT_EQ(misfit.outcome.lines, Lines{"Data is error."});
    // Nothing was written this time, so there is nothing to undo and no restore is suggested,
    // unlike after the failed Set above.
    EXPECT_EQ(misfit.outcome.next, "");
}

TEST_F(OpsRecordsTest, Bin2txtNeedsNoModuleAndRefusesWhatHoldsNoRecord) {
    start(R"("model_config_version": "0x113")");
    ASSERT_TRUE(ops::get_model_config(*session, at("got.ini"), at("unit.bin")).ok());
    // A hundred zero bytes against the 4096 a record file holds: the length alone is enough to
    // refuse it.
    dir.write("short.bin", std::string(100, '\0'));
    // Empties the bus but keeps the scratch files, so the conversions below work from unit.bin
    // with no module to ask.
    start("none");
    struct Case {
        const char* chosen;
        ErrorCode error;
        std::string message;
    };
    // A name without an extension stands for a .bin file: "missing" is looked for as missing.bin,
    // and "unit" below reads unit.bin and writes unit.ini.
    const Case cases[] = {
        {"missing", ErrorCode::file_unreadable, "cannot read " + at("missing.bin").string()},
        {"short.bin", ErrorCode::file_does_not_fit,
         at("short.bin").string() +
             " is no model configuration record file: it holds 100 bytes, a record file "
             "holds 4096."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        const auto made = ops::bin2txt(*session, at(c.chosen));
        EXPECT_EQ(made.outcome.error, c.error);
        EXPECT_EQ(made.outcome.message.rfind(c.message, 0), 0u) << made.outcome.message;
        EXPECT_TRUE(made.value.record_refused);
        EXPECT_TRUE(made.outcome.lines.empty());
    }
    const auto made = ops::bin2txt(*session, at("unit"));
    ASSERT_TRUE(made.ok()) << made.outcome.message;
    EXPECT_EQ(made.value.version, 0x113);
    EXPECT_EQ(made.outcome.lines, Lines{"Generate model configuration File OK!\r\n"});
    EXPECT_EQ(made.outcome.files_written, Paths{at("unit.ini")});
    // got.ini was written by a Get from the module, so equality shows that converting the saved
    // record offline gives the same text as reading it live.
    EXPECT_EQ(text("unit.ini"), text("got.ini"));

    // The console's button runs it only while a module is attached.
    const ops::Outcome check = ops::check_module_attached(*session);
    EXPECT_EQ(check.error, ErrorCode::no_module);
    EXPECT_EQ(check.lines, Lines{"Fail to get model config.\r\n"});
}

}  // namespace
}  // namespace kiv
