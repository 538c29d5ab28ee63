// kivtool cali and model-config with edited files, the built program on the
// simulated module: a value the module's record cannot hold as written is
// refused before anything is written (stderr names the file, the line, the
// key, the value and what the key takes; exit status 1), a key a Set does not
// write is named by diff and warned of by Set, and a name for people longer
// than its field is written cut with a warning naming both lengths.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kivtool_program_run.hpp"

namespace kiv {
namespace {

// The tests share one pattern: get a file from the module, edit one line, run diff and set on it,
// then read the module again. The runs are separate processes, so the module lives on only in
// state.json.
class KivtoolEditedValuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        KIV_SKIP_WITHOUT_PROGRAM_RUNS();
        if (!test::program_built("kivtool")) GTEST_SKIP() << "kivtool not built";
    }
    // Each run names the same state file, so what one command writes the next one reads. Deleting
    // the file gives the following run a fresh module.
    test::ProgramRun kivtool(const std::string& args) {
        return test::run_program(dir, "kivtool", "--sim-state state.json " + args, 120);
    }
    std::string file(const std::string& name) { return test::read_text_file(dir.path() / name); }
    // The record as the module holds it, read through `command` ("cali" or "model-config").
    std::string record(const std::string& command) {
        // The text goes to scratch.txt so that reading the record does not overwrite the edited
        // file under its default name. The raw bytes are what gets compared, since they show a
        // change that the text form might not.
        const auto r = kivtool(command + " get scratch.txt --raw record.bin");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return file("record.bin");
    }
    // `name` with its line starting with `key_and_equals` replaced by `line`.
    void edit(const std::string& name, const std::string& key_and_equals, const std::string& line) {
        std::string text = file(name);
        // The line break in front ties the key to the start of a line, so "pid=" cannot match the
        // end of a longer key. It also means that the file must be read with its "\r\n" kept, and
        // that its first line cannot be edited this way.
        const std::size_t at = text.find("\r\n" + key_and_equals);
        // A failed ASSERT leaves only this helper, not the test that called it. The file then
        // stays unedited and the later checks fail as well.
        ASSERT_NE(at, std::string::npos) << key_and_equals;
        // The search starts behind the first "\r\n", or it would find that one again.
        const std::size_t end = text.find("\r\n", at + 2);
        // Only the text between the two line breaks is replaced. For "\r\npid=0x3008\r\n" at 0 the
        // next break is at 12, so 12 - 0 - 2 = 10 characters go. The number of lines stays the
        // same, which the line numbers in the expected messages depend on.
        text.replace(at + 2, end - at - 2, line);
        dir.write(name, text);
    }
    static bool has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }

    test::ScratchDir dir{std::string("kivtool-values-") +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(KivtoolEditedValuesTest, AValueTheRecordCannotHoldIsRefusedAndNothingIsWritten) {
    struct Case {
        const char* command;
        const char* key;   // the line edited starts with it
        const char* line;  // what it becomes
        const char* said;  // on stderr after "kivtool: "
    };
    // The numbers in the comments below are what a 16-bit field would keep: 99999999 - 1525 *
    // 65536 = 57599, and 70000 - 65536 = 4464. Both are plausible settings, so a silent wrap would
    // go unnoticed. Each message must name the file, line, section, key and accepted range.
    const Case cases[] = {
        // Read as 0, wrapped to 57599, a register's setting read as "disable".
        {"cali", "cam1_exposure_us=", "cam1_exposure_us=abc",
         "cali_info.txt, line 21: [calibration] cam1_exposure_us=abc is not taken: cam1_exposure_us takes a "
         "whole "
         "number from 0 to 65535, decimal or 0x hex."},
        {"cali", "cam1_exposure_us=", "cam1_exposure_us=99999999",
         "cali_info.txt, line 21: [calibration] cam1_exposure_us=99999999 is not taken: cam1_exposure_us "
         "takes a "
         "whole number from 0 to 65535, decimal or 0x hex."},
        {"cali", "cam0_bound_l=", "cam0_bound_l=enabel,360",
         "cali_info.txt, line 41: [calibration] cam0_bound_l=enabel,360 is not taken: cam0_bound_l takes "
         "enable,N or disable,N with N from 0 to 1023."},
        // Read as 3, cut to 4464, read as "disable".
        {"model-config", "led_delay_us=", "led_delay_us=3x0",
         "model_config.ini, line 14: [model configuration] led_delay_us=3x0 is not taken: led_delay_us takes "
         "a "
         "whole number from 0 to 65535, decimal or 0x hex."},
        {"model-config", "resolutionX=", "resolutionX=70000",
         "model_config.ini, line 16: [model configuration] resolutionX=70000 is not taken: resolutionX takes "
         "a "
         "whole number from 0 to 65535, decimal or 0x hex."},
        {"model-config", "cam0_flip=", "cam0_flip=enabel,1",
         "model_config.ini, line 51: [sensor dsp] cam0_flip=enabel,1 is not taken: cam0_flip takes enable,N "
         "or "
         "disable,N with N from 0 to 3."},
        // An identifier is not cut.
        {"model-config", "serial_num=", "serial_num=ABCDEFGHIJKLMNOPQRSTUVWXYZ",
         "model_config.ini, line 12: [model configuration] serial_num=ABCDEFGHIJKLMNOPQRSTUVWXYZ has 26 "
         "characters, more than the 19 its field holds: it is not taken."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case starts from a fresh module, so a value that slipped through in one case cannot
        // change the record the next one compares with.
        std::filesystem::remove(dir.path() / "state.json");
        const std::string command = c.command;
        const std::string name = command == "cali" ? "cali_info.txt" : "model_config.ini";
        // Without a file name, get writes the command's default file, the same one that diff and
        // set read later. The edit below therefore needs no name on the command line.
        ASSERT_EQ(kivtool(command + " get").status, 0);
        // Taken before the edit and before any set, this is the record that must still be there at
        // the end.
        const std::string before = record(command);
        edit(name, c.key, c.line);

        // Diff has to refuse the value as well; otherwise it would show a change that set then
        // declines to make.
        for (const char* sub : {" diff", " set"}) {
            const auto r = kivtool(command + sub);
            EXPECT_EQ(r.status, 1) << r.out << r.err;
            EXPECT_TRUE(
                has(r.err, std::string("kivtool: ") + c.said + " Nothing was written to the module.\n"))
                << r.err;
        }
        const auto set = kivtool(command + " set");
        EXPECT_EQ(set.out, command == "cali"
                               ? "File Error: Please confirm file again\nFail to set calibrated data.\n"
                               : "Data is error.\n");
        // The JSON form carries the same refusal as a fixed code, so a script need not read the
        // sentence.
        const auto json = kivtool("--json " + command + " set");
        EXPECT_EQ(json.status, 1);
        EXPECT_TRUE(has(json.out, R"("ok": false)")) << json.out;
        EXPECT_TRUE(has(json.out, R"("code": "file_does_not_fit")")) << json.out;
        // The refusal comes before the first step that leaves a trace: there is not even a
        // directory for backups.
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "backups"));
        EXPECT_EQ(record(command), before);
    }
}

TEST_F(KivtoolEditedValuesTest, AKeyASetDoesNotWriteIsNamedByDiffAndWarnedOfBySet) {
    ASSERT_EQ(kivtool("model-config get").status, 0);
    const std::string before = record("model-config");
    // The module has pid 0x3008, so the edited file asks for a change that a Set does not make.
    // The value itself is well formed, which is why this is a warning with status 0 and not a
    // refusal.
    edit("model_config.ini", "pid=", "pid=0x3002");
    auto diff = kivtool("model-config diff");
    EXPECT_EQ(diff.status, 0) << diff.err;
    EXPECT_EQ(
        diff.out,
        "model configuration/pid=0x3002 is not written: a Set keeps the module's value, 0x3008\n"
        "No change: a Set of this file leaves the module's record as it is; the key above is not written.\n");
    auto set = kivtool("model-config set");
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(
        set.err,
        "Warning: model_config.ini, line 6: [model configuration] pid=0x3002 is not written: a Set keeps the "
        "module's value, 0x3008.\n");
    // Set reported success, so only the unchanged raw record shows that the key was really left
    // out.
    EXPECT_EQ(record("model-config"), before);

    ASSERT_EQ(kivtool("cali get").status, 0);
    // The calibration has a key of the same sort: the module holds version 10, the file now says
    // 9, and the module's value stays.
    edit("cali_info.txt", "version=", "version=9");
    diff = kivtool("cali diff");
    EXPECT_EQ(diff.status, 0) << diff.err;
    EXPECT_EQ(
        diff.out,
        "version=9 is not written: a Set keeps the module's value, 10\n"
        "No difference: a Set of cali_info.txt would leave the module's calibration as it is; 1 key above "
        "would not be written.\n");
    set = kivtool("cali set");
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_TRUE(has(set.err, "Warning: cali_info.txt, line 3: [calibration] version=9 is not written"))
        << set.err;
}

TEST_F(KivtoolEditedValuesTest, ALongNameIsWrittenCutWithAWarningNamingBothLengths) {
    ASSERT_EQ(kivtool("model-config get").status, 0);
    // The name has 26 letters and the field holds 19, so A to S remain. A serial number of the
    // same length is refused in the test above, because a cut identifier would be a different one.
    edit("model_config.ini", "model_name=", "model_name=ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const std::string warning =
        "Warning: model_config.ini, line 8: [model configuration] model_name has 26 characters, more than "
        "the 19 "
        "its field holds: it is written cut to \"ABCDEFGHIJKLMNOPQRS\".\n";
    auto diff = kivtool("model-config diff");
    EXPECT_EQ(diff.status, 0) << diff.err;
    // Diff shows the name already cut, as it will be stored, so what it announces is what set
    // writes.
    EXPECT_EQ(diff.out, "model configuration/model_name: SIM-MODEL -> ABCDEFGHIJKLMNOPQRS\n");
    EXPECT_EQ(diff.err, warning);
    auto set = kivtool("model-config set");
    EXPECT_EQ(set.status, 0) << set.err;
    // The texts are compared whole: diff and set give the same warning, and set adds nothing else
    // on stderr.
    EXPECT_EQ(set.err, warning);
    // The module is read back into a new file, since model_config.ini still holds the long name.
    ASSERT_EQ(kivtool("model-config get after.ini").status, 0);
    // The line breaks on both sides make this match the whole line, so a name with even one letter
    // more would fail.
    EXPECT_TRUE(has(file("after.ini"), "\r\nmodel_name=ABCDEFGHIJKLMNOPQRS\r\n"));
}

}  // namespace
}  // namespace kiv
