// kivtool model-config end to end against the simulated module.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kivtool_program_run.hpp"
#include "posix_fifo.hpp"

namespace kiv {
namespace {

using test::run_program;
using test::ScratchDir;

// Drops the trailing line feeds first, so "a\nOK!\n" gives "OK!" and not an empty string. When no
// line feed is left, rfind returns npos, npos + 1 wraps to 0 and the whole text comes back; empty
// output gives an empty string.
std::string last_line(const std::string& out) {
    std::string s = out;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s.substr(s.rfind('\n') + 1);
}

TEST(KivtoolModelConfig, GetThenSetOnOneStateFile) {
    KIV_SKIP_WITHOUT_PROGRAM_RUNS();
    ScratchDir dir("kivtool-model-config");
    // Each run is a separate process started in the scratch directory, so bench.json is what
    // carries the module's state from this Get to the Set and the second Get below.
    auto r = run_program(dir, "kivtool", "--sim-state bench.json model-config get");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(last_line(r.out), "Generate model configuration File OK!");
    const std::string file = test::read_text_file(dir.path() / "model_config.ini");
    EXPECT_NE(file.find("[algorithm paramter]\r\nlength=3072\r\n"), std::string::npos);
    EXPECT_EQ(r.out.find("[model configuration]"), std::string::npos);  // the window's lines only with --show

    r = run_program(dir, "kivtool", "--sim-state bench.json model-config set");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(last_line(r.out), "Set model configuration File OK!");

    // The module kept what it was given: a second Get writes the same file.
    r = run_program(dir, "kivtool", "--sim-state bench.json model-config get again.ini --show");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(test::read_text_file(dir.path() / "again.ini"), file);
    // The printed lines end in a bare line feed, while the file checked above has a carriage
    // return before it, so the two cannot be compared with the same literal.
    EXPECT_NE(r.out.find("[model configuration]\nlength=4096\n"), std::string::npos) << r.out;
}

TEST(KivtoolModelConfig, RawRecordBesideTheFileAndBin2txtWithoutAModule) {
    KIV_SKIP_WITHOUT_PROGRAM_RUNS();
    ScratchDir dir("kivtool-model-config-bin");
    dir.write("v113.json", R"({"devices": [{"model_config_version": "0x113"}]})");
    std::filesystem::create_directory(dir.path() / "out");
    // The scenario and the out directory have to exist before this run. The raw record goes into
    // the directory of the text file under its own fixed name, so unit.ini yields model_config.bin
    // and not unit.bin.
    auto r = run_program(dir, "kivtool", "--sim=v113.json model-config get out/unit.ini");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Txt2Bin success.\n"), std::string::npos) << r.out;
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "out" / "model_config.bin"), 4096u);

    // No --sim: bin2txt touches no module at all.
    r = run_program(dir, "kivtool", "model-config bin2txt out/model_config");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The whole output is compared, so an additional line of any kind fails here.
    EXPECT_EQ(r.out, "Generate model configuration File OK!\nout/model_config.ini\n");
    // Both texts come from the same 4096 bytes, once read from the module and once from the file,
    // and must not differ.
    EXPECT_EQ(test::read_text_file(dir.path() / "out" / "model_config.ini"),
              test::read_text_file(dir.path() / "out" / "unit.ini"));

    r = run_program(dir, "kivtool", "model-config bin2txt missing.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Can't get model config data!"), std::string::npos) << r.out;
}

// A Get never destroys what it cannot replace, and bin2txt reads its record
// file before it touches the text file; both say why on stderr.
TEST(KivtoolModelConfig, RefusedTargetsAndRecordFilesKeepWhatIsThere) {
    KIV_SKIP_WITHOUT_PROGRAM_RUNS();
    ScratchDir dir("kivtool-model-config-keep");
    KIV_MAKE_FIFO_OR_SKIP(dir.path() / "pipe.ini");
    // Opening a FIFO for writing normally blocks until a reader appears. The limit of 10 seconds
    // turns such a hang into status 124, which the check for 1 then reports.
    auto r = run_program(dir, "kivtool", "--sim model-config get pipe.ini", 10);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(last_line(r.out), "Fail to get model configuration.");
    EXPECT_NE(r.err.find("cannot write pipe.ini: it is a FIFO"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_fifo(dir.path() / "pipe.ini"));

    // One byte short of the 4096 a record file holds, so the size alone decides the refusal. The
    // earlier unit7.ini is there to show that it survives.
    dir.write("unit7.bin", std::string(4095, '\0'));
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
    // The file can be opened and has a section, but no length for the algorithm parameters, so Set
    // fails on the content and not on a missing file.
    dir.write("model_config.ini", "[model configuration]\r\nbcdDevice=1\r\n");
    auto r = run_program(dir, "kivtool", "--sim model-config set");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(last_line(r.out), "Data is error.");
    EXPECT_NE(r.err.find("[Error] Missing length in ALGO_PARAM."), std::string::npos) << r.err;

    r = run_program(dir, "kivtool", "model-config --help");
    EXPECT_EQ(r.status, 0);
    for (const char* word : {"get", "set", "bin2txt", "algo_param_def.ini"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word << "\n" << r.out;
    r = run_program(dir, "kivtool", "model-config");
    // A missing subcommand gives 2, which keeps wrong usage apart from the 1 of a command that ran
    // and failed.
    EXPECT_EQ(r.status, 2);
}

}  // namespace
}  // namespace kiv
