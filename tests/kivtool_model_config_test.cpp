// kivtool model-config end to end against the simulated module.
#include <gtest/gtest.h>

#include <string>

#include "kivtool_program_run.hpp"

namespace kiv {
namespace {

using test::run_program;
using test::ScratchDir;

std::string last_line(const std::string& out) {
    std::string s = out;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s.substr(s.rfind('\n') + 1);
}

TEST(KivtoolModelConfig, GetThenSetOnOneStateFile) {
    KIV_SKIP_WITHOUT_PROGRAM_RUNS();
    ScratchDir dir("kivtool-model-config");
    auto r = run_program(dir, "kivtool", "--sim-state bench.json model-config get");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(last_line(r.out), "Generate model configuration File OK!");
    const std::string file = test::read_text_file(dir.path() / "model_config.ini");
    EXPECT_NE(file.find("[algorithm paramter]\r\nlength=3072\r\n"), std::string::npos);
    EXPECT_EQ(r.out.find("[model configuration]"), std::string::npos);  // the window's lines only with --show

    r = run_program(dir, "kivtool", "--sim-state bench.json model-config set");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Set model configuration File OK!\n"), std::string::npos) << r.out;

    // The module kept what it was given: a second Get writes the same file.
    r = run_program(dir, "kivtool", "--sim-state bench.json model-config get again.ini --show");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(test::read_text_file(dir.path() / "again.ini"), file);
    EXPECT_NE(r.out.find("[model configuration]\nlength=4096\n"), std::string::npos) << r.out;
}

TEST(KivtoolModelConfig, RawRecordBesideTheFileAndBin2txtWithoutAModule) {
    KIV_SKIP_WITHOUT_PROGRAM_RUNS();
    ScratchDir dir("kivtool-model-config-bin");
    dir.write("v113.json", R"({"devices": [{"model_config_version": "0x113"}]})");
    std::filesystem::create_directory(dir.path() / "out");
    auto r = run_program(dir, "kivtool", "--sim=v113.json model-config get out/unit.ini");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Txt2Bin success.\n"), std::string::npos) << r.out;
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "out" / "model_config.bin"), 4096u);

    // No --sim: bin2txt touches no module at all.
    r = run_program(dir, "kivtool", "model-config bin2txt out/model_config");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "Generate model configuration File OK!\nout/model_config.ini\n");
    EXPECT_EQ(test::read_text_file(dir.path() / "out" / "model_config.ini"),
              test::read_text_file(dir.path() / "out" / "unit.ini"));

    r = run_program(dir, "kivtool", "model-config bin2txt missing.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Can't get model config data!"), std::string::npos) << r.out;
}

TEST(KivtoolModelConfig, SetReportsARejectedFileAndHelpNamesTheCommands) {
    KIV_SKIP_WITHOUT_PROGRAM_RUNS();
    ScratchDir dir("kivtool-model-config-reject");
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
    EXPECT_EQ(r.status, 2);
}

}  // namespace
}  // namespace kiv
