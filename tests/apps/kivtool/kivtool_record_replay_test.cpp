// kivtool --record and --replay, the built program: what a command does on
// the simulated module, recorded, replays without it to the same output,
// files and exit status; a replay that goes another way stops and says where.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "full_image_file.hpp"
#include "kivtool_program_run.hpp"

namespace kiv {
namespace {

// Every file under `dir` but the recording and the simulator's state, by its path inside.
std::map<std::string, std::string> files_in(const std::filesystem::path& dir) {
    static const std::set<std::string> kLeftOut = {"rec.jsonl",  "state.json", "state.json.lock",
                                                   "stdout.txt", "stderr.txt", "status.txt"};
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        const std::string name = std::filesystem::relative(e.path(), dir).generic_string();
        if (!kLeftOut.count(name)) out[name] = test::read_text_file(e.path());
    }
    return out;
}

class KivtoolRecordReplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        KIV_SKIP_WITHOUT_PROGRAM_RUNS();
        if (!test::program_built("kivtool")) GTEST_SKIP() << "kivtool not built";
        write_image("image.bin", "2.5.0101.3");
    }
    void write_image(const std::string& name, const std::string& normal) {
        test::write_full_image(dir, name, 0x3008, normal);
    }
    test::ProgramRun kivtool(const std::string& args) { return test::run_program(dir, "kivtool", args, 120); }

    // Runs `args` on the simulated module as `scenario` makes it, recording,
    // then the same command replayed from the recording in the same folder as
    // it was before: both runs must end alike, say the same and leave the same files.
    void expect_replay_as_recorded(const std::string& scenario, const std::string& args, int status) {
        dir.write("scenario.json", scenario);
        const auto before = files_in(dir.path());
        auto recorded = kivtool("--sim=scenario.json --sim-state state.json --record rec.jsonl " + args);
        ASSERT_EQ(recorded.status, status) << recorded.out << recorded.err;
        const auto written = files_in(dir.path());
        // Back to the folder as it was, the recording kept.
        for (const auto& [name, text] : written)
            if (!before.count(name)) std::filesystem::remove(dir.path() / name);
        for (const auto& [name, text] : before) dir.write(name, text);

        auto replayed = kivtool("--replay rec.jsonl " + args);
        EXPECT_EQ(replayed.status, recorded.status) << replayed.err;
        EXPECT_EQ(replayed.out, recorded.out);
        // The hints repeat the options that chose the module: the recording run had a state file.
        std::string recorded_err = recorded.err;
        for (std::size_t at; (at = recorded_err.find("--sim-state state.json ")) != std::string::npos;)
            recorded_err.erase(at, std::string("--sim-state state.json ").size());
        EXPECT_EQ(replayed.err, recorded_err);
        // Compared by name and content, without printing whole images.
        const auto replay_written = files_in(dir.path());
        std::set<std::string> names, replay_names;
        for (const auto& [name, text] : written) names.insert(name);
        for (const auto& [name, text] : replay_written) replay_names.insert(name);
        EXPECT_EQ(replay_names, names);
        for (const auto& [name, text] : written)
            EXPECT_TRUE(replay_written.count(name) && replay_written.at(name) == text) << name;
    }

    test::ScratchDir dir{std::string("record-replay-") +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(KivtoolRecordReplayTest, AnUpdateReplaysAsRecorded) {
    expect_replay_as_recorded(R"({"virtual_time": true})", "fw-update normal image.bin", 0);
    // The recording is JSON Lines after its header, each exchange with its place.
    const std::string text = test::read_text_file(dir.path() / "rec.jsonl");
    EXPECT_EQ(text.rfind("{\"format\":\"kiv-hid-traffic\",\"simulated\":true,\"version\":1}\n", 0), 0u)
        << text.substr(0, 200);
    EXPECT_NE(text.find(R"(,"path":"sim:0","place":"sim-1","report":)"), std::string::npos);
}

TEST_F(KivtoolRecordReplayTest, AFailedUpdateReplaysAsRecorded) {
    expect_replay_as_recorded(
        R"({"virtual_time": true, "devices": [{"product": "0x3008", "faults": {"fail_checks": ["code"]}}]})",
        "fw-update normal image.bin", 1);
}

TEST_F(KivtoolRecordReplayTest, ACalibrationSetReplaysAsRecorded) {
    dir.write("scenario.json", R"({"virtual_time": true})");
    ASSERT_EQ(kivtool("--sim=scenario.json --sim-state state.json cali get").status, 0);
    expect_replay_as_recorded(R"({"virtual_time": true})", "cali set --backup mine.bin", 0);
}

TEST_F(KivtoolRecordReplayTest, AStationRunOneModuleAfterAnotherReplaysAsRecorded) {
    expect_replay_as_recorded(R"({"virtual_time": true, "devices": [
        {"product": "0x3008"}, {"product": "0x3008", "faults": {"fail_checks": ["code"]}}]})",
                              "--all --jobs 1 fw-update normal image.bin", 1);
}

TEST_F(KivtoolRecordReplayTest, AResetWithAModuleThatComesBackLateReplaysAsRecorded) {
    expect_replay_as_recorded(
        R"({"virtual_time": true, "devices": [{"product": "0x3008", "reset_off_bus_ms": 30000}]})", "reset",
        0);
}

TEST_F(KivtoolRecordReplayTest, AReplayThatGoesAnotherWayStopsAndNamesBothCalls) {
    dir.write("scenario.json", R"({"virtual_time": true})");
    ASSERT_EQ(kivtool("--sim=scenario.json --record rec.jsonl fw-update normal image.bin").status, 0);
    write_image("other.bin", "2.5.0101.4");
    auto r = kivtool("--replay rec.jsonl fw-update normal other.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Fail to update kiv firmware.\n"), std::string::npos) << r.out;
    const std::size_t at = r.err.find("kivtool: the replay differs from the recording at call ");
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the program made set report 0x", at), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(", the recording has set report 0x", at), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("; first different byte at offset ", at), std::string::npos) << r.err;
}

// A replay that ends early or leaves calls over, a recording or a state that
// cannot be written: the run fails, and its --json document says so with it.
TEST_F(KivtoolRecordReplayTest, WhatFailsAfterTheCommandFailsItsDocumentToo) {
    dir.write("scenario.json", R"({"virtual_time": true})");
    dir.write("two.json", R"({"virtual_time": true, "devices": [{}, {}]})");
    dir.write("i2c-fails.json", R"({"virtual_time": true, "devices": [{"i2c_test_result": 0}]})");
    struct Recorded {
        const char* name;
        const char* args;
    };
    for (const Recorded& r : {Recorded{"one", "--sim=scenario.json version"},
                              Recorded{"all", "--sim=two.json --all --jobs 1 version"},
                              Recorded{"i2c", "--sim=i2c-fails.json i2c-test"}}) {
        kivtool(std::string(r.args) + " --record " + r.name + ".jsonl");
        const std::string text = test::read_text_file(dir.path() / (std::string(r.name) + ".jsonl"));
        const std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
        dir.write(std::string(r.name) + "-early.jsonl", text.substr(0, text.size() - last.size()));
        dir.write(std::string(r.name) + "-over.jsonl", text + last);
    }
    struct Case {
        std::string env;
        std::string args;
        std::string code;   // the document's error
        std::string after;  // the start of the message of what failed after the command
    };
    std::vector<Case> cases = {
        {"", "--replay one-early.jsonl version", "replay_differs",
         "the replay differs from the recording at call "},
        {"", "--replay one-over.jsonl version", "replay_differs", "the replay differs from the recording: "},
        {"", "--replay all-over.jsonl --all --jobs 1 version", "replay_differs",
         "the replay differs from the recording: "},
        // The command's own failure stays the error.
        {"", "--replay i2c-over.jsonl i2c-test", "test_failed", "the replay differs from the recording: "},
    };
#if !defined(_WIN32)
    const std::string small_files = "trap '' XFSZ; ulimit -f 4; ";
    cases.push_back({small_files, "--sim=scenario.json --record big.jsonl version", "io_error",
                     "the recording big.jsonl could not be written whole"});
    cases.push_back({"trap '' XFSZ; ulimit -f 8; ", "--sim-state state.json suspend", "io_error",
                     "cannot save the simulator state: "});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        auto r = test::run_program(dir, "kivtool", "--json " + c.args, 120, c.env);
        EXPECT_EQ(r.status, 1) << r.err;
        const auto doc = nlohmann::json::parse(r.out, nullptr, false);
        ASSERT_TRUE(doc.is_object()) << r.out;
        EXPECT_EQ(doc.value("ok", true), false) << r.out;
        ASSERT_TRUE(doc.contains("error")) << r.out;
        EXPECT_EQ(doc["error"].value("code", ""), c.code) << r.out;
        ASSERT_TRUE(doc["after_command"].is_array() && doc["after_command"].size() == 1u) << r.out;
        const std::string message = doc["after_command"][0].value("message", "");
        EXPECT_EQ(message.rfind(c.after, 0), 0u) << message;
        // The plain form says the same on stderr.
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
}

TEST_F(KivtoolRecordReplayTest, OptionsThatCannotGoTogetherOrFilesThatCannotBeUsedAreUsageErrors) {
    dir.write("not-a-recording.jsonl", "{\"format\": \"something else\"}\n");
    const struct {
        const char* args;
        const char* says;
    } cases[] = {
        {"--sim --replay rec.jsonl version", "excludes"},
        {"--record a.jsonl --replay rec.jsonl version", "excludes"},
        {"--replay missing.jsonl version", "cannot read the recording"},
        {"--replay not-a-recording.jsonl version", "line 1: not a recording of HID traffic"},
        {"--sim --record nofolder/rec.jsonl version", "cannot write the recording"},
        {"--sim --record '' version", "--record needs the name of a recording file."},
        {"--replay= version", "--replay needs the name of a recording file."},
    };
    for (const auto& c : cases) {
        auto r = kivtool(c.args);
        EXPECT_EQ(r.status, 2) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
    }
}

}  // namespace
}  // namespace kiv
