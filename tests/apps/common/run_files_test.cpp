// The files one run of a program names: which of them may not be one file.
#include "run_files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kivtool_program_run.hpp"

namespace kiv::app {
namespace {

using Use = RunFile::Use;

TEST(RunFiles, ARecordingMeetsNoOtherFileAndACommandsOutputNoneOfTheProgramsOwn) {
    test::ScratchDir dir("run-files");
    const std::string state = (dir.path() / "s.json").string();
    struct Case {
        Use first, second;
        bool refused;
    };
    const Case cases[] = {
        {Use::recording, Use::program_output, true},  // the state file, its lock, the log file
        {Use::recording, Use::command_output, true},
        {Use::recording, Use::input, true},  // started afresh, it would empty what the run reads
        {Use::program_output, Use::command_output, true},
        {Use::command_output, Use::program_output, true},
        // The command checks its own files against each other, with its own words.
        {Use::command_output, Use::command_output, false},
        {Use::command_output, Use::input, false},
        {Use::input, Use::program_output, false},
        {Use::input, Use::input, false},
    };
    for (const auto& c : cases) {
        const std::vector<RunFile> one{{"the first", state, c.first},
                                       {"the second", dir.path() / "." / "s.json", c.second}};
        EXPECT_EQ(run_files_clash(one).empty(), !c.refused)
            << static_cast<int>(c.first) << " " << static_cast<int>(c.second);
        const std::vector<RunFile> two{{"the first", state, c.first},
                                       {"the second", dir.path() / "t.json", c.second}};
        EXPECT_EQ(run_files_clash(two), "");
    }
}

TEST(RunFiles, TheProgramsFilesAreNamedAsGivenAndTheLockBesideTheStateFile) {
    const std::vector<RunFile> files = program_files("scen.json", "s.json", "run.log", "rec.jsonl");
    EXPECT_EQ(run_files_clash(files), "");
    std::vector<RunFile> with_backup = files;
    with_backup.push_back({"the backup (--backup s.json.lock)", "s.json.lock", Use::command_output});
    EXPECT_EQ(run_files_clash(with_backup),
              "the state file's lock (s.json.lock) and the backup (--backup s.json.lock) would be one file; "
              "give each its own name.");
    std::vector<RunFile> on_scenario = program_files("scen.json", "", "", "./scen.json");
    EXPECT_EQ(
        run_files_clash(on_scenario),
        "the recording (--record ./scen.json) and the scenario (--sim=scen.json) would be one file; give "
        "each its own name.");
    EXPECT_TRUE(program_files("", "", "", "").empty());
}

}  // namespace
}  // namespace kiv::app
