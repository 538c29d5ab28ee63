// kivtool model-config end to end against the simulated module.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "kivtool_program_run.hpp"
#include "posix_fifo.hpp"

namespace kiv {
namespace {

using test::run_program;
using test::ScratchDir;

// Gives the final line that holds text, so a check on a closing sentence does not depend on what a
// run printed before it. Trailing newlines go first: "a\nb\n\n" becomes "a\nb" and gives "b". An
// empty input gives an empty string.
std::string last_line(const std::string& out) {
    std::string s = out;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    // Without a newline left, rfind returns npos, and npos + 1 wraps to 0, so a one-line output
    // comes back whole.
    return s.substr(s.rfind('\n') + 1);
}

// Each run is a process of its own, so bench.json is what carries the module from the Get to the
// Set and on to the second Get.
TEST(KivtoolModelConfig, GetThenSetOnOneStateFile) {
    KIV_SKIP_WITHOUT_PROGRAM_RUNS();
    ScratchDir dir("kivtool-model-config");
    auto r = run_program(dir, "kivtool", "--sim-state bench.json model-config get");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(last_line(r.out), "Generate model configuration File OK!");
    const std::string file = test::read_text_file(dir.path() / "model_config.ini");
    // The text is matched byte for byte, CRLF line ends and the spelling of the section name
    // included.
    EXPECT_NE(file.find("[algorithm paramter]\r\nlength=3072\r\n"), std::string::npos);
    EXPECT_EQ(r.out.find("[model configuration]"), std::string::npos);  // the window's lines only with --show

    // No file is named, so the Set takes model_config.ini, the default name under which the Get
    // above left its text.
    r = run_program(dir, "kivtool", "--sim-state bench.json model-config set");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Set model configuration File OK!\n"), std::string::npos) << r.out;

    // The module kept what it was given: a second Get writes the same file.
    r = run_program(dir, "kivtool", "--sim-state bench.json model-config get again.ini --show");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(test::read_text_file(dir.path() / "again.ini"), file);
    // The lines shown on stdout end in a plain \n, unlike the \r\n of the file. The first Get is
    // checked for their absence, this one for their presence.
    EXPECT_NE(r.out.find("[model configuration]\nlength=4096\n"), std::string::npos) << r.out;
}

// The scenario's record version 0x113 makes a Get write the raw record beside the text file
// without --raw being given.
TEST(KivtoolModelConfig, RawRecordBesideTheFileAndBin2txtWithoutAModule) {
    KIV_SKIP_WITHOUT_PROGRAM_RUNS();
    ScratchDir dir("kivtool-model-config-bin");
    dir.write("v113.json", R"({"devices": [{"model_config_version": "0x113"}]})");
    std::filesystem::create_directory(dir.path() / "out");
    auto r = run_program(dir, "kivtool", "--sim=v113.json model-config get out/unit.ini");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The record is named after FILE, so that a second module's Get in the same folder keeps the first's.
    const std::string both = "Txt2Bin success.\nWrote " + (dir.path() / "out" / "unit.ini").string() +
                             " and " + (dir.path() / "out" / "unit.bin").string() + "\n";
    // The paths are expected in full, under the scratch folder, although the argument was the
    // relative out/unit.ini.
    EXPECT_NE(r.out.find(both), std::string::npos) << r.out;
    // 4096 bytes is also the one size bin2txt accepts, so this file can be fed back to it below.
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "out" / "unit.bin"), 4096u);
    r = run_program(dir, "kivtool", "--sim=v113.json model-config get out/second.ini");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / "unit.bin"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / "second.bin"));
    // A record under the default name would be shared by both Gets, and the second would overwrite
    // the first.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out" / "model_config.bin"));

    // No --sim: bin2txt touches no module at all.
    r = run_program(dir, "kivtool", "model-config bin2txt out/unit");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The argument has no extension and no file bears that bare name: the record comes from
    // out/unit.bin and the text goes to out/unit.ini. Comparing the whole of stdout also shows
    // that nothing else is printed.
    EXPECT_EQ(r.out, "Generate model configuration File OK!\nout/unit.ini\n");
    // The Get's own unit.ini has just been overwritten, so the comparison is with second.ini. That
    // works because both Gets started from the same scenario and so read the same record.
    EXPECT_EQ(test::read_text_file(dir.path() / "out" / "unit.ini"),
              test::read_text_file(dir.path() / "out" / "second.ini"));

    r = run_program(dir, "kivtool", "model-config bin2txt missing.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Can't get model config data!"), std::string::npos) << r.out;
}

TEST(KivtoolModelConfig, PlaceholderNamesAreSaidOnStderrOutsideTheSimulatedModule) {
    KIV_SKIP_WITHOUT_PROGRAM_RUNS();
    ScratchDir dir("kivtool-model-config-names");
    dir.write("v103.json", R"({"devices": [{"model_config_version": "0x103"}]})");
    // This run leaves two files for the steps below: unit.bin, the record that bin2txt converts,
    // and model_config.ini, the text it is compared with.
    auto r = run_program(dir, "kivtool", "--sim=v103.json model-config get --raw unit.bin");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("placeholders"), std::string::npos) << "the simulated module allows them: " << r.err;
    // bin2txt works without a module: the names are taken as those of a real one.
    r = run_program(dir, "kivtool", "model-config bin2txt unit.bin");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(
        r.err.find("Warning: the parameter names of the \"algorithm paramter\" section are placeholders"),
        std::string::npos)
        << r.err;
    // The warning is said on stderr only: the text made from the record is the same as the one the
    // Get wrote.
    EXPECT_EQ(test::read_text_file(dir.path() / "unit.ini"),
              test::read_text_file(dir.path() / "model_config.ini"));
}

// --json carries the error code and the sentence of each refusal.
TEST(KivtoolModelConfig, JsonNamesTheErrorOfEachRefusal) {
    KIV_SKIP_WITHOUT_PROGRAM_RUNS();
    ScratchDir dir("kivtool-model-config-json");
    dir.write("v113.json", R"({"devices": [{"model_config_version": "0x113"}]})");
    // An empty device list gives a simulation with no module in it, which is the no_module case.
    dir.write("none.json", R"({"devices": []})");
    dir.write("garbage.ini", "garbage\n");
    // Ten bytes, the number the expected sentence quotes beside the required 4096.
    dir.write("short.bin", std::string(10, 'x'));
    struct Case {
        const char* args;
        const char* error;
        const char* message;
    };
    // The two bin2txt cases run without --sim, so their errors come from the file alone. The
    // messages are compared whole, and a change of wording in the program has to be made here too.
    const Case cases[] = {
        {"--sim=v113.json model-config set garbage.ini", "file_does_not_fit",
         "garbage.ini is not a model configuration file: it has no [section] line. Nothing was written to "
         "the "
         "module."},
        {"model-config bin2txt short.bin", "file_does_not_fit",
         "short.bin is no model configuration record file: it holds 10 bytes, a record file holds 4096."},
        {"model-config bin2txt missing.bin", "file_unreadable",
         "cannot read missing.bin: No such file or directory."},
        {"--sim=none.json model-config get", "no_module", "No known module is attached."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // --json is a global option and goes before the command, as --sim does.
        auto r = run_program(dir, "kivtool", std::string("--json ") + c.args);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        // parse throws on anything that is not a single JSON document, so a stray line on stdout
        // fails the test as well.
        const auto doc = nlohmann::json::parse(r.out);
        EXPECT_EQ(doc["ok"], false);
        EXPECT_EQ(doc["error"]["code"], c.error);
        EXPECT_EQ(doc["error"]["message"], c.message);
    }
}

// A Get never destroys what it cannot replace, and bin2txt reads its record
// file before it touches the text file; both say why on stderr.
TEST(KivtoolModelConfig, RefusedTargetsAndRecordFilesKeepWhatIsThere) {
    KIV_SKIP_WITHOUT_PROGRAM_RUNS();
    ScratchDir dir("kivtool-model-config-keep");
    // The FIFO has the .ini name of an ordinary target. word() goes into the command line, name()
    // is what the messages call it.
    const test::TestFifo pipe(dir.path(), "pipe.ini");
    auto r = run_program(dir, "kivtool", "--sim model-config get " + pipe.word(), 10);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    // stdout keeps the short sentence and stderr gives the reason; the record file refused below
    // is reported in the same way.
    EXPECT_EQ(last_line(r.out), "Fail to get model configuration.");
    EXPECT_NE(r.err.find("cannot write " + pipe.name() + ": it is a FIFO"), std::string::npos) << r.err;
#if !defined(_WIN32)
    // The target must still be a FIFO: a Get that replaced it by a regular file would also have
    // destroyed what was there.
    EXPECT_TRUE(std::filesystem::is_fifo(pipe.path()));
#endif

    // One byte short of the 4096 a record holds, so a check that is off by one, or that only looks
    // for an empty file, is caught.
    dir.write("unit7.bin", std::string(4095, '\0'));
    // This is the file bin2txt would write for unit7.bin. Its old content is compared at the end
    // to show that the record was checked before the text file was opened for writing.
    dir.write("unit7.ini", "[Public]\r\nVersion=previous\r\n");
    r = run_program(dir, "kivtool", "model-config bin2txt unit7.bin");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(last_line(r.out), "Can't get model config data!");
    EXPECT_NE(
        r.err.find("unit7.bin is no model configuration record file: it holds 4095 bytes, a record file "
                   "holds 4096"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(test::read_text_file(dir.path() / "unit7.ini"), "[Public]\r\nVersion=previous\r\n");
}

TEST(KivtoolModelConfig, SetReportsARejectedFileAndHelpNamesTheCommands) {
    KIV_SKIP_WITHOUT_PROGRAM_RUNS();
    ScratchDir dir("kivtool-model-config-reject");
    // The file is well formed and has a section the module knows, but no \"algorithm paramter\"
    // section, so the refusal is about the missing length and not about the kind of file.
    dir.write("model_config.ini", "[model configuration]\r\nbcdDevice=1\r\n");
    auto r = run_program(dir, "kivtool", "--sim model-config set");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(last_line(r.out), "Data is error.");
    EXPECT_NE(r.err.find("kivtool: model_config.ini: algorithm paramter / length is missing."),
              std::string::npos)
        << r.err;
    // With -v the log's own wording appears on stderr too, and it names the section ALGO_PARAM
    // where the plain message uses the name found in the file.
    r = run_program(dir, "kivtool", "--sim -v model-config set");
    EXPECT_NE(r.err.find("[Error] Missing length in ALGO_PARAM."), std::string::npos) << r.err;

    r = run_program(dir, "kivtool", "model-config --help");
    EXPECT_EQ(r.status, 0);
    // Only key words are looked for, so the help can be reworded as long as it still mentions each
    // of them.
    for (const char* word : {"get", "set", "diff", "bin2txt", "algo_param_def.ini", "placeholder", "backup"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word << "\n" << r.out;
    r = run_program(dir, "kivtool", "model-config set --help");
    for (const char* word : {"--raw RAW", "--backup BACKUP", "Ctrl-C", "older than 2.2.1103.1"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word << "\n" << r.out;
    r = run_program(dir, "kivtool", "model-config");
    // A missing subcommand is a mistake in the call and gives 2, while a refused file or module
    // gives 1.
    EXPECT_EQ(r.status, 2);
}

// One simulated module kept in a state file between the runs of a test.
class KivtoolModelConfigState : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so the tests of this fixture do not repeat
    // the check.
    void SetUp() override { KIV_SKIP_WITHOUT_PROGRAM_RUNS(); }
    test::ProgramRun kivtool(const std::string& args) { return run_program(dir, "kivtool", args); }
    // A fresh module from `module_keys`, kept in state.json.
    void start(const std::string& module_keys) {
        // Tests call start() once for each case of a loop. Without the removal, a module left by
        // the case before could carry over into the next one. Removing a file that does not exist
        // is no error.
        std::filesystem::remove(dir.path() / "state.json");
        // module_keys is the inside of the one device object, without its braces:
        // "model_config_version": "0x103" becomes {"devices": [{"model_config_version":
        // "0x103"}]}.
        dir.write("scenario.json", R"({"devices": [{)" + module_keys + "}]}");
        // The list command is there for its side effect: it leaves state.json behind, and later
        // runs then need only --sim-state.
        const auto r = kivtool("--sim=scenario.json --sim-state state.json list");
        // A failed ASSERT returns from start() only, not from the test that called it.
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // The module's record as read, 4096 bytes.
    std::string record() {
        // The text goes to scratch.ini so that reading the record does not overwrite the
        // model_config.ini a test may have edited. Each call replaces record.bin; the bytes
        // returned earlier are copies and stay as they were.
        const auto r = kivtool("--sim-state state.json model-config get scratch.ini --raw record.bin");
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return test::read_text_file(dir.path() / "record.bin");
    }
    std::string file(const char* name) { return test::read_text_file(dir.path() / name); }
    // Replaces the first occurrence of a text in a file of the scratch folder. A text that is not
    // found is a failure, since the test would otherwise go on with an unchanged file and prove
    // nothing.
    void edit(const char* name, const std::string& from, const std::string& to) {
        std::string text = file(name);
        const auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        dir.write(name, text);
    }
    // The folder is named after the running test, so tests of this fixture do not share state.json
    // or backups.
    ScratchDir dir{std::string("kivtool-mc-") +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(KivtoolModelConfigState, GetSetGetLeavesModuleAndFileAsTheyWereForEverySettableVersion) {
    for (const char* keys : {R"("model_config_version": "0x101")",
                             R"("model_config_version": "0x102", "device_version": "0x00010003")",
                             R"("model_config_version": "0x103")", R"("model_config_version": "0x112")",
                             R"("model_config_version": "0x113")"}) {
        SCOPED_TRACE(keys);
        start(keys);
        // Taken before the Set, as both the backup and the final record are compared with it.
        const std::string before = record();
        ASSERT_EQ(before.size(), 4096u);
        auto r = kivtool("--sim-state state.json model-config get");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string text = file("model_config.ini");
        r = kivtool("--sim-state state.json model-config set");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err.find("Warning"), std::string::npos)
            << r.err;  // a file as Get wrote it sets without one
        // The backup is named on stdout and holds the record as it was.
        const std::string said = "The module's record before the Set is saved in ";
        const auto at = r.out.find(said);
        ASSERT_NE(at, std::string::npos) << r.out;
        // The path runs from the end of the sentence to the end of that line. The sentence has 47
        // characters: with it at 10 and the newline at 80, the path starts at 57 and is 80 - 10 -
        // 47 = 23 long.
        const std::string backup = r.out.substr(at + said.size(), r.out.find('\n', at) - at - said.size());
        EXPECT_EQ(test::read_text_file(backup), before);
        // The program prints the path with symbolic links resolved, so the expected folder has to
        // be made canonical before the two are compared.
        EXPECT_EQ(std::filesystem::path(backup).parent_path(),
                  std::filesystem::canonical(dir.path()) / "backups");
        // Each version starts without a backups folder, so what is found there belongs to its own
        // Set.
        std::filesystem::remove_all(dir.path() / "backups");

        r = kivtool("--sim-state state.json model-config get again.ini");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(file("again.ini"), text);
        // The bytes are compared as well as the text, because a change in a part of the record
        // that the text does not show would pass the check above.
        EXPECT_EQ(record(), before);
    }
}

TEST_F(KivtoolModelConfigState, FilesThatFitNothingAndTooShortAWriterAreRefused) {
    struct Case {
        // Names the case in failure messages, and the loop also compares it: renaming "older
        // firmware" changes which file that case uses.
        const char* what;
        const char* module_keys;
        // A std::string built with an explicit length, because the binary case begins with a NUL.
        // As a const char* it would read as empty and repeat the first case.
        std::string file;
        const char* said;
    };
    const Case cases[] = {
        {"empty", R"("model_config_version": "0x103")", "",
         "is not a model configuration file: it is empty."},
        {"binary", R"("model_config_version": "0x112")", std::string("\x00\x01\x02\x03PK\x05\x06", 9),
         "is not a model configuration file: it holds binary data, not text."},
        {"garbage", R"("model_config_version": "0x102", "device_version": "0x00010004")",
         "lorem ipsum\r\ndolor=sit\r\n", "is not a model configuration file: it has no [section] line."},
        {"the other layout", R"("model_config_version": "0x103")", "[Public]\r\nVID=0x1209\r\n",
         "does not fit the module's record (version 0x103): it has none of the sections \"model "
         "configuration\", "
         "\"sensor dsp\", \"algorithm paramter\"; its sections are \"Public\"."},
        {"older firmware", R"("model_config_version": "0x113", "versions": {"normal": "2.0.0801.1"})", "",
         "A model configuration of record version 0x113 (4096 bytes) cannot be written to this module: its "
         "normal "
         "code 2.0.0801.1 is older than 2.2.1103.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.module_keys);
        const std::string before = record();
        // This refusal is about the module's firmware, so it needs a file that fits. The module's
        // own Get supplies it, and the empty text in the table is not used.
        if (std::string(c.what) == "older firmware") {
            ASSERT_EQ(kivtool("--sim-state state.json model-config get").status, 0);
        } else {
            dir.write("model_config.ini", c.file);
        }
        const auto r = kivtool("--sim-state state.json model-config set");
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_EQ(last_line(r.out), "Data is error.");
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(record(), before);
        // No backup may be left either: the refusal has to come before the Set saves anything.
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "backups"));
    }
}

// The steps build on each other: the edited text file feeds the diff and the first Set, and that
// Set's backup, mine.bin, feeds the restore and the refusals after it.
TEST_F(KivtoolModelConfigState, DiffBackupAndRestore) {
    start(R"("model_config_version": "0x102", "device_version": "0x00010004")");
    const std::string before = record();
    ASSERT_EQ(kivtool("--sim-state state.json model-config get").status, 0);
    auto r = kivtool("--sim-state state.json model-config diff");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "No change: a Set of this file leaves the module's record as it is.\n");

    // One edit in each of two sections, so the diff has to report both, under their own section
    // names and in this order.
    edit("model_config.ini", "serial_num=SN000001", "serial_num=SN000002");
    edit("model_config.ini", "cam0_l_touch_thrd=enable,40", "cam0_l_touch_thrd=enable,44");
    r = kivtool("--sim-state state.json model-config diff");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "model configuration/serial_num: SN000001 -> SN000002\n"
              "sensor dsp/cam0_l_touch_thrd: enable,40 -> enable,44\n");
    r = kivtool("--json --sim-state state.json model-config diff");
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["record_version"], "0x102");
    ASSERT_EQ(doc["changes"].size(), 2u) << r.out;
    EXPECT_EQ(doc["changes"][1]["field"], "sensor dsp/cam0_l_touch_thrd");
    EXPECT_EQ(doc["changes"][1]["module"], "enable,40");
    EXPECT_EQ(doc["changes"][1]["file"], "enable,44");
    EXPECT_EQ(record(), before);  // a diff writes nothing

    r = kivtool("--json --sim-state state.json model-config set --backup mine.bin");
    EXPECT_EQ(r.status, 0) << r.err;
    // The name was given as mine.bin, but the JSON reports the full path with links resolved.
    EXPECT_EQ(nlohmann::json::parse(r.out)["backup"],
              (std::filesystem::canonical(dir.path()) / "mine.bin").string());
    EXPECT_EQ(file("mine.bin"), before);
    // Shows that the Set did change the module; otherwise the restore below would pass without
    // doing anything.
    EXPECT_NE(record(), before);

    // With --raw the Set writes a saved record back instead of reading a text file.
    r = kivtool("--sim-state state.json model-config set --raw mine.bin");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Set model configuration File OK!\n"), std::string::npos) << r.out;
    EXPECT_EQ(record(), before);

    // A backup over the file it restores, or over the text file, would lose it.
    r = kivtool("--sim-state state.json model-config set --raw mine.bin --backup ./mine.bin");
    EXPECT_EQ(r.status, 1);
    // ./mine.bin and mine.bin differ as text, so the refusal shows that the two paths are compared
    // as files.
    EXPECT_NE(r.err.find("Nothing done: the saved record and the backup would be one file, mine.bin."),
              std::string::npos)
        << r.err;
    r = kivtool("--sim-state state.json model-config set model_config.ini --backup model_config.ini");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(file("mine.bin"), before);
    // The edited serial number is still there, so the refused Set did not put a backup over its
    // own input.
    EXPECT_NE(file("model_config.ini").find("serial_num=SN000002"), std::string::npos);

    // Not a saved record: refused before the module is asked.
    dir.write("short.bin", before.substr(0, 100));
    r = kivtool("--sim-state state.json model-config set --raw short.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is not a model configuration record saved as read (4096 bytes)"), std::string::npos)
        << r.err;
}

TEST_F(KivtoolModelConfigState, AStopBeforeTheWriteEndsTheSetThere) {
    KIV_SKIP_WITHOUT_PROGRAM_SIGNALS();
    dir.write("plain.json", R"({"devices": [{"model_config_version": "0x113"}]})");
    // A module of the same version without the fault gives the text that the stopped module must
    // still produce at the end.
    ASSERT_EQ(kivtool("--sim=plain.json model-config get plain.ini").status, 0);
    std::filesystem::copy_file(dir.path() / "plain.ini", dir.path() / "model_config.ini");
    // The edit makes the outcome visible: had the Set written anything, the Get at the end would
    // show 0x4321.
    edit("model_config.ini", "SerialNumber=0x1234", "SerialNumber=0x4321");
    // The module answers "not connected" at first: the Set retries its first read for a few seconds.
    dir.write(
        "slow.json",
        R"({"devices": [{"model_config_version": "0x113", "faults": {"not_connected_exchanges": 2}}]})");
    auto r = test::run_and_signal(
        dir, "kivtool", "-v --sim=slow.json --sim-state state.json model-config set", "Retry[", "TERM", 1);
    EXPECT_EQ(r.status, test::kExitAfterTerm) << r.out << r.err;
    EXPECT_NE(r.err.find("Stopping: the Set ends before its first write"), std::string::npos) << r.err;
    // The stop ends the wait for the module at once, so the Set ends at its first read.
    EXPECT_NE(r.err.find("The Set was stopped on request before its first write: nothing was written."),
              std::string::npos)
        << r.err;
    EXPECT_EQ(last_line(r.out), "Fail to get the model configuration.");
    // A backup holds the record as read, and the Set ended before it had read one.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "backups"));
    ASSERT_EQ(kivtool("--sim-state state.json model-config get again.ini").status, 0);
    EXPECT_EQ(file("again.ini"), file("plain.ini"));  // the module as it was
}

TEST_F(KivtoolModelConfigState, AStopWhileTheModuleIsGoneDuringTheWriteNamesTheBackupThatRestoresIt) {
    KIV_SKIP_WITHOUT_PROGRAM_SIGNALS();
    // The module drops off the bus at the Set's second device-information chunk; the write waits for it.
    start(R"("model_config_version": "0x113", "faults": {"drop_off_bus_at": {"report": 11, "count": 2}})");
    // This read and the Get after it run on the module that already has the fault set up, and both
    // must succeed: the drop is meant for the Set alone.
    const std::string before = record();
    ASSERT_EQ(kivtool("--sim-state state.json model-config get").status, 0);
    edit("model_config.ini", "SerialNumber=0x1234", "SerialNumber=0x4321");
    auto r = test::run_and_signal(dir, "kivtool", "-v --sim-state state.json model-config set", "Retry[",
                                  "TERM", 1);
    EXPECT_EQ(r.status, test::kExitAfterTerm) << r.out << r.err;
    // The write cannot finish without the module: the stop ends the wait for it.
    EXPECT_NE(r.err.find("Stopped: the wait for the device was ended on request."), std::string::npos)
        << r.err;
    const std::string said = "The module's record may be incomplete. Its record before the Set is in ";
    const auto at = r.err.find(said);
    ASSERT_NE(at, std::string::npos) << r.err;
    const std::string rest = r.err.substr(at + said.size());
    // The backup's name ends at the first semicolon: "backups/a.bin; run ..." gives
    // "backups/a.bin".
    const std::string backup = rest.substr(0, rest.find(';'));
    // The proposed command must repeat the same name and the --sim-state option of this run, or it
    // would address another module.
    EXPECT_NE(rest.find("; run `kivtool --sim-state state.json model-config set --raw " + backup +
                        "` to write it back."),
              std::string::npos)
        << rest;
    // The name may be relative to the scratch folder; joining it to the folder's path also works
    // for a full path, which then simply replaces the left side.
    EXPECT_EQ(test::read_text_file(dir.path() / backup), before);

    // The restore uses the name just as it was printed, so the test follows the advice a user
    // would get.
    r = kivtool("--sim-state state.json model-config set --raw " + backup);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(record(), before);
}

}  // namespace
}  // namespace kiv
