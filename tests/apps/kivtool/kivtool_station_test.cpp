// kivtool on a station: one command on several modules at once (--device
// more than once, --all), each module's lines marked with its place, a table
// at the end, and one module's failure leaving the others alone.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "full_image_file.hpp"
#include "kivtool_program_run.hpp"

namespace kiv {
namespace {

using nlohmann::json;

// Two modules of one product, each relisted under a new path after a reset
// as a system does; only their places tell them apart.
constexpr const char* kTwoAlike = R"({"virtual_time": true, "new_path_on_return": true, "devices": [
    {"product": "0x3008", "place": "1-1.1"},
    {"product": "0x3008", "place": "1-1.2"}]})";

class KivtoolStationTest : public ::testing::Test {
protected:
    void SetUp() override {
        KIV_SKIP_WITHOUT_PROGRAM_RUNS();
        if (!test::program_built("kivtool")) GTEST_SKIP() << "kivtool not built";
        dir.write("two.json", kTwoAlike);
        test::write_full_image(dir, "image.bin", 0x3008, "2.5.0101.3");
    }
    test::ProgramRun kivtool(const std::string& args, int limit_s = 60) {
        return test::run_program(dir, "kivtool", args, limit_s);
    }
    // The normal code version `version` reads from the module at `place`.
    std::string normal_version(const std::string& place) {
        auto r = kivtool("--sim-state state.json --device " + place + " --json version");
        const json doc = json::parse(r.out, nullptr, false);
        return doc.is_object() && doc["normal"].is_string() ? doc["normal"].get<std::string>() : "?";
    }
    // The table's line for the module at `place`.
    static std::string table_line(const std::string& out, const std::string& place) {
        const std::size_t at = out.find("\n" + place + "  ");
        if (at == std::string::npos) return {};
        return out.substr(at + 1, out.find('\n', at + 1) - at - 1);
    }
    test::ScratchDir dir{std::string("station-") +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(KivtoolStationTest, TwoModulesOfOneProductAreResetAndUpdatedAtOnceEachAtItsOwnPlace) {
    auto reset = kivtool("--sim=two.json --sim-state state.json --all reset");
    ASSERT_EQ(reset.status, 0) << reset.err;
    EXPECT_NE(reset.out.find("[1-1.1] Touch Stat: Enable\n"), std::string::npos) << reset.out;
    EXPECT_NE(reset.out.find("[1-1.2] Touch Stat: Enable\n"), std::string::npos) << reset.out;

    auto update = kivtool("--sim-state state.json --device 1-1.2 --device 1-1.1 fw-update normal image.bin");
    ASSERT_EQ(update.status, 0) << update.out << update.err;
    // Progress and messages carry the module's place.
    EXPECT_NE(update.err.find("[1-1.1] [100%] Done\n"), std::string::npos) << update.err;
    EXPECT_NE(update.err.find("[1-1.2] [100%] Done\n"), std::string::npos) << update.err;
    EXPECT_NE(update.err.find("[1-1.2] Normal code 2.3.1204.1 -> 2.5.0101.3.\n"), std::string::npos)
        << update.err;
    EXPECT_NE(update.out.find("[1-1.1] Update kiv firmware done.\n"), std::string::npos) << update.out;
    // The table, in the order the modules were named.
    EXPECT_NE(
        update.out.find("PLACE  MODULE     NORMAL BEFORE  NORMAL AFTER  TIME   RESULT\n1-1.2  1209:3008  "
                        "2.3.1204.1     2.5.0101.3    "),
        std::string::npos)
        << update.out;
    EXPECT_TRUE(table_line(update.out, "1-1.1").ends_with("  OK")) << update.out;
    EXPECT_TRUE(update.out.ends_with("\n2 modules: 2 succeeded, 0 failed.\n")) << update.out;
    // Each module holds the image it was given: found again at its own place after every reset.
    EXPECT_EQ(normal_version("1-1.1"), "2.5.0101.3");
    EXPECT_EQ(normal_version("1-1.2"), "2.5.0101.3");
}

TEST_F(KivtoolStationTest, OneModuleFailingLeavesTheOtherAloneAndTheTableSaysWhich) {
    dir.write("one_bad.json", R"({"virtual_time": true, "devices": [
        {"product": "0x3008", "place": "1-1.1"},
        {"product": "0x3008", "place": "1-1.2", "faults": {"fail_checks": ["code"]}}]})");
    auto r = kivtool("--sim=one_bad.json --sim-state state.json --all fw-update normal image.bin");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(table_line(r.out, "1-1.1").ends_with("  OK")) << r.out;
    const std::string failed = table_line(r.out, "1-1.2");
    EXPECT_NE(failed.find("2.3.1204.1     -  "), std::string::npos) << r.out;
    EXPECT_FALSE(failed.ends_with("  OK")) << r.out;
    EXPECT_TRUE(r.out.ends_with("\n2 modules: 1 succeeded, 1 failed.\n")) << r.out;
    // The failure's reason and what to do next carry its place, and the command to paste names it.
    EXPECT_NE(r.err.find("[1-1.2] Next: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("kivtool --device 1-1.2 --sim-state state.json fw-update normal image.bin"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(normal_version("1-1.1"), "2.5.0101.3");

    // --json: one document, a part per module.
    auto again = kivtool("--sim-state state.json --all --json version");
    ASSERT_EQ(again.status, 0) << again.err;
    const json doc = json::parse(again.out);
    ASSERT_TRUE(doc.contains("modules")) << again.out;
    EXPECT_EQ(doc["schema"], 2);
    EXPECT_EQ(doc["command"], "version");
    EXPECT_EQ(doc["ok"], true);
    ASSERT_EQ(doc["modules"].size(), 2u) << doc.dump(2);
    EXPECT_EQ(doc["modules"][0]["place"], "1-1.1");
    EXPECT_EQ(doc["modules"][0]["normal"], "2.5.0101.3");
    EXPECT_EQ(doc["modules"][1]["place"], "1-1.2");
    EXPECT_EQ(doc["modules"][1]["ok"], true);

    auto update = kivtool("--sim-state state.json --all --json fw-update normal image.bin");
    ASSERT_EQ(update.status, 1) << update.err;
    const json u = json::parse(update.out);
    ASSERT_TRUE(u.contains("modules")) << update.out;
    EXPECT_EQ(u["ok"], false);
    EXPECT_EQ(u["modules"][0]["ok"], true);  // the same version again
    EXPECT_EQ(u["modules"][1]["ok"], false);
    EXPECT_TRUE(u["modules"][1]["error"]["code"].is_string()) << u.dump(2);
    EXPECT_TRUE(u["modules"][1]["hint"].is_string()) << u.dump(2);
    EXPECT_EQ(u["modules"][1]["left_in"]["mode"], "update") << u.dump(2);
    EXPECT_EQ(u["modules"][1]["left_in"]["next"],
              "kivtool --device 1-1.2 --sim-state state.json fw-update normal image.bin")
        << u.dump(2);
}

TEST_F(KivtoolStationTest, ASetOnEveryModuleSavesEachModulesRecordInABackupOfItsOwn) {
    ASSERT_EQ(kivtool("--sim=two.json --sim-state state.json --device 1-1.1 model-config get").status, 0);
    auto r = kivtool("--sim-state state.json --all model-config set");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[1-1.1] Set model configuration File OK!\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[1-1.2] Set model configuration File OK!\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[1-1.2] The module's record before the Set is saved in "), std::string::npos)
        << r.out;
    std::vector<std::string> backups;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / "backups"))
        backups.push_back(e.path().filename().string());
    EXPECT_EQ(backups.size(), 2u) << r.out;
}

TEST_F(KivtoolStationTest, AllTakesEveryModuleTheListShowsAndNoOtherDevice) {
    dir.write("bus.json", R"({"virtual_time": true, "devices": [
        {"product": "0x3008"},
        {"type": "foreign", "vendor": "0x046d", "product": "0xc077"},
        {"product": "0x3008", "mode": "update"}]})");
    auto r = kivtool("--sim=bus.json --all mode");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[sim-1] Fw in Normal mode.\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[sim-3] Fw in Boot mode.\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("sim-2"), std::string::npos) << "the mouse is no module: " << r.out;
    EXPECT_TRUE(r.out.ends_with("\n2 modules: 2 succeeded, 0 failed.\n")) << r.out;
}

TEST_F(KivtoolStationTest, WhatCannotRunOnSeveralModulesIsRefusedBeforeAnyIsTouched) {
    struct Case {
        std::string args;
        int status;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"--all cali get", 2, "writes its files for one module"},
        {"--all raw-image", 2, "writes its files for one module"},
        {"--device 1-1.1 --device 1-1.2 list", 2, "works on no module"},
        {"--all cali set --backup b.bin", 2, "--backup names one file for one module"},
        {"--all --device 1-1.1 reset", 2, "excludes"},
        {"--device 1-1.1 --device 9-9 reset", 1, "--device \"9-9\" names no one module"},
        {"--device 1-1.1 --device 1209:3008 reset", 1, "fits 2 modules"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        auto r = kivtool("--sim=two.json --sim-state state.json " + c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("Touch Stat"), std::string::npos) << r.out;
    }
    // A refused file says so for each module, and the command to run next names that module.
    auto set = kivtool("--sim-state state.json --all cali set missing.txt");
    EXPECT_EQ(set.status, 1) << set.err;
    EXPECT_NE(set.err.find("[1-1.2] Run `kivtool --device 1-1.2 --sim-state state.json cali get FILE`"),
              std::string::npos)
        << set.err;
    // Nothing was reset: no module left the bus, so the paths are still the first ones.
    auto list = kivtool("--sim-state state.json list");
    EXPECT_NE(list.out.find("sim:0"), std::string::npos) << list.out;
}

TEST_F(KivtoolStationTest, CtrlCStopsEveryModuleAtItsNextSafePoint) {
    KIV_SKIP_WITHOUT_PROGRAM_SIGNALS();
    dir.write("slow.json", R"({"devices": [
        {"product": "0x3008", "reset_off_bus_ms": 1500}, {"product": "0x3008", "reset_off_bus_ms": 1500}]})");
    auto r = test::run_and_signal(dir, "kivtool",
                                  "--sim=slow.json --sim-state state.json --all fw-update normal image.bin",
                                  "Switching to update mode", "INT", 1);
    EXPECT_EQ(r.status, 128 + 2) << r.err;
    EXPECT_NE(r.err.find("Stop requested: each module's work ends at its next safe point"), std::string::npos)
        << r.err;
    // Each module's work saw the stop, not only the first one to ask its module's mode afterwards.
    EXPECT_TRUE(table_line(r.out, "sim-1").ends_with("  A stop request ended the update.")) << r.out;
    EXPECT_TRUE(table_line(r.out, "sim-2").ends_with("  A stop request ended the update.")) << r.out;
    // Neither was left half-written: both run their old normal code.
    auto mode = kivtool("--sim-state state.json --all mode");
    EXPECT_EQ(mode.status, 0) << mode.out << mode.err;
    EXPECT_NE(mode.out.find("[sim-1] Fw in Normal mode.\n"), std::string::npos) << mode.out;
    EXPECT_NE(mode.out.find("[sim-2] Fw in Normal mode.\n"), std::string::npos) << mode.out;
    EXPECT_EQ(normal_version("sim-1"), "2.3.1204.1");
    EXPECT_EQ(normal_version("sim-2"), "2.3.1204.1");
}

}  // namespace
}  // namespace kiv
