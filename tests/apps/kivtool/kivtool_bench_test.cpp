// kivtool on a bench as a service engineer finds it: three modules (two of
// one product) and a mouse on the bus. Scripts get one JSON document on
// stdout whatever happens; --device takes what lsusb shows; options stand
// anywhere on the line; hints name the module that was worked on.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "kivimage/image_builder.hpp"
#include "full_image_file.hpp"
#include "kivtool_program_run.hpp"

namespace kiv {
namespace {

namespace ib = imagebuild;
using nlohmann::json;

constexpr const char* kBench = R"({"virtual_time": true, "devices": [
    {"product": "0x3008", "versions": {"normal": "2.3.1204.1"}},
    {"product": "0x3002", "versions": {"normal": "2.3.1204.1"}},
    {"type": "foreign", "vendor": "0x046d", "product": "0xc077"},
    {"product": "0x3008", "versions": {"normal": "2.3.1204.1"}}]})";

class KivtoolBenchTest : public ::testing::Test {
protected:
    void SetUp() override {
        KIV_SKIP_WITHOUT_PROGRAM_RUNS();
        if (!test::program_built("kivtool")) GTEST_SKIP() << "kivtool not built";
        dir.write("bench.json", kBench);
        dir.write("none.json", R"({"devices": []})");
    }
    test::ProgramRun kivtool(const std::string& args, int limit_s = 60) {
        return test::run_program(dir, "kivtool", args, limit_s);
    }
    void write_image(const std::string& name, std::uint16_t pid, const std::string& normal_version) {
        test::write_full_image(dir, name, pid, normal_version);
    }
    test::ScratchDir dir{std::string("bench-") +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(KivtoolBenchTest, EveryCommandPrintsExactlyOneJsonDocument) {
    write_image("image.bin", 0x3008, "2.5.0101.3");
    write_image("older.bin", 0x3008, "1.0.0000.1");
    const std::string bench = "--sim=bench.json --sim-state state.json --device sim:0 ";
    struct Case {
        std::string args;  // after the options above (or in place of them when starting with "!")
        std::string command;
        std::string error;  // empty: the command succeeds
    };
    const std::vector<Case> cases = {
        {"list", "list", ""},
        {"version", "version", ""},
        {"header", "header", ""},
        {"mode", "mode", ""},
        {"mode normal", "mode", ""},
        {"reset", "reset", ""},
        {"suspend", "suspend", ""},
        {"resume", "resume", ""},
        {"i2c-test", "i2c-test", ""},
        {"raw-image", "raw-image", ""},
        {"cali get", "cali get", ""},
        {"cali diff", "cali diff", ""},
        {"cali set", "cali set", ""},
        {"model-config get --raw mc.bin", "model-config get", ""},
        {"model-config diff", "model-config diff", ""},
        {"model-config set", "model-config set", ""},
        {"!model-config bin2txt mc.bin", "model-config bin2txt", ""},
        {"fw-update normal image.bin", "fw-update", ""},
        {"!image-info image.bin", "image-info", ""},
        // Failures: each still one document, with its reason.
        {"!--sim=none.json version", "version", "no_module"},
        {"!--sim=none.json reset", "reset", "no_module"},
        {"!--sim=none.json raw-image", "raw-image", "no_module"},
        {"!--sim=bench.json --device 046d:c077 list", "list", "no_module"},
        {"!--sim=bench.json --device 1209:3008 mode", "mode", "no_module"},
        {"fw-update normal older.bin", "fw-update", "image_older"},
        {"!image-info missing.bin", "image-info", "file_unreadable"},
        {"cali diff missing.txt", "cali diff", "file_unreadable"},
        {"cali get --raw no/such/folder.bin", "cali get", "io_error"},
        {"model-config set --raw mc.ini", "model-config set", "file_does_not_fit"},
        {"!model-config bin2txt missing.bin", "model-config bin2txt", "file_unreadable"},
    };
    for (const Case& c : cases) {
        const std::string args = c.args[0] == '!' ? c.args.substr(1) : bench + c.args;
        SCOPED_TRACE(args);
        // --json after the command: global options stand anywhere.
        auto r = kivtool(args + " --json");
        EXPECT_EQ(r.status, c.error.empty() ? 0 : 1) << r.err;
        const json doc = json::parse(r.out, nullptr, /*allow_exceptions=*/false);
        ASSERT_TRUE(doc.is_object()) << "stdout:\n" << r.out << "\nstderr:\n" << r.err;
        EXPECT_EQ(doc["schema"], 2);
        EXPECT_EQ(doc["command"], c.command);
        EXPECT_EQ(doc["ok"], c.error.empty());
        EXPECT_TRUE(doc.contains("device"));
        if (c.error.empty()) {
            EXPECT_FALSE(doc.contains("error")) << doc.dump();
            continue;
        }
        EXPECT_EQ(doc["error"]["code"], c.error) << doc.dump();
        EXPECT_FALSE(doc["error"]["message"].get<std::string>().empty()) << doc.dump();
        EXPECT_TRUE(doc["hint"].is_string()) << doc.dump();
    }
}

TEST_F(KivtoolBenchTest, JsonSaysWhatAnUpdateChangedAndWhatItWrote) {
    write_image("image.bin", 0x3008, "2.5.0101.3");
    auto update =
        kivtool("--sim=bench.json --sim-state state.json --device sim:3 --json fw-update normal image.bin");
    ASSERT_EQ(update.status, 0) << update.err;
    const json u = json::parse(update.out);
    EXPECT_EQ(u["versions"]["before"]["normal"], "2.3.1204.1");
    EXPECT_EQ(u["versions"]["after"]["normal"], "2.5.0101.3");
    EXPECT_EQ(u["device"], "sim:3");
    EXPECT_NE(update.err.find("Normal code 2.3.1204.1 -> 2.5.0101.3.\n"), std::string::npos) << update.err;
    // The same image again: said, and still installed.
    auto again = kivtool("--sim=bench.json --sim-state state.json --device sim:3 fw-update normal image.bin");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(
        again.err.find("Normal code 2.5.0101.3 installed again: the module already ran this version.\n"),
        std::string::npos)
        << again.err;
    EXPECT_EQ(again.out, "Update kiv firmware done.\n");

    auto images = kivtool("--sim=bench.json --json raw-image --left l.png --right r.png");
    ASSERT_EQ(images.status, 0) << images.err;
    EXPECT_EQ(json::parse(images.out)["files"], json::array({"l.png", "r.png"}));
    // The human lines went to stderr.
    EXPECT_NE(images.err.find("Wrote the left camera image"), std::string::npos) << images.err;
}

TEST_F(KivtoolBenchTest, DeviceTakesAnIdentifierAsLsusbDoes) {
    // One module under 1209:3002: chosen by its identifier, either side may be left out.
    for (const char* id : {"1209:3002", ":3002"}) {
        auto r = kivtool(std::string("--sim=bench.json version --device ") + id);
        EXPECT_EQ(r.status, 0) << id << "\n" << r.err;
        EXPECT_NE(r.out.find("type: LMB"), std::string::npos) << id << "\n" << r.out;
    }
    // Two under 1209:3008: the error lists both, by path and place.
    auto two = kivtool("--sim=bench.json --device 1209:3008 version");
    EXPECT_EQ(two.status, 1);
    EXPECT_EQ(two.out, "");
    EXPECT_EQ(two.err,
              "kivtool: \"1209:3008\" fits 2 modules; name one by its path or place:\n"
              "  1209:3008  sim:0  at sim-1\n"
              "  1209:3008  sim:3  at sim-4\n"
              "Run `kivtool list` for the modules present, and give one's path or place.\n");
    // The mouse, by path or identifier: found, and said not to be a module (no cable hint).
    for (const char* mouse : {"sim:2", "046d:c077", "46D:C077"}) {
        auto r = kivtool(std::string("--sim=bench.json --device ") + mouse + " version");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("is sim:2 (046d:c077), which is not a module"), std::string::npos)
            << mouse << "\n"
            << r.err;
        EXPECT_EQ(r.err.find("cable"), std::string::npos) << r.err;
    }
    // Nothing at all under that identifier: the cable hint.
    auto none = kivtool("--sim=bench.json --device 1209:9999 version");
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no module at \"1209:9999\""), std::string::npos) << none.err;
    EXPECT_NE(none.err.find("cable"), std::string::npos) << none.err;
}

TEST_F(KivtoolBenchTest, HintsRepeatTheOptionsThatChoseTheModule) {
    write_image("image.bin", 0x3008, "2.5.0101.3");
    dir.write("failing.json", R"({"virtual_time": true, "devices": [
        {"product": "0x3002"},
        {"product": "0x3008", "faults": {"fail_checks": ["code"]}}]})");
    auto r =
        kivtool("--sim=failing.json --sim-state 'my state.json' fw-update normal image.bin --device sim:1");
    EXPECT_EQ(r.status, 1) << r.err;
    // Pasted, the command acts on the same simulated module, with a path that needs quoting.
    EXPECT_NE(r.err.find("`kivtool --device sim:1 --sim-state 'my state.json' fw-update normal image.bin`"),
              std::string::npos)
        << r.err;
}

TEST_F(KivtoolBenchTest, AModuleInUseIsSaidSoWithoutTheCableHint) {
    dir.write("held.json", R"({"devices": [{"faults": {"opened_elsewhere": true}}]})");
    auto r = kivtool("--sim=held.json --device sim:0 version");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.err,
        "kivtool: A module is attached but cannot be opened: another program may have it open, or access "
        "is denied.\n"
        "The module is in use: another program has it open (the service console, or another\n"
        "kivtool). Close that program or wait until it is done, then run the command again;\n"
        "`kivtool --device sim:0 list` marks the modules that cannot be opened.\n");
}

TEST_F(KivtoolBenchTest, TheFlashBuilderFileIsNamedByOptionAndRecognisedAsTheImage) {
    write_image("image.bin", 0x3008, "2.5.0101.3");
    std::filesystem::create_directories(dir.path() / "tools");
    std::string error;
    ASSERT_TRUE(ib::write_file(
        (dir.path() / "tools" / "fb.bin").string(),
        ib::build_flash_builder_file(ib::default_flash_builder_file({"1.0", "6.0.0001.1", "6.0.0001.1"})),
        &error))
        << error;
    const std::string sim = "--sim=bench.json --sim-state state.json --device sim:0 ";
    // Given as the image: said what it is, and where it belongs.
    auto mixed = kivtool(sim + "fw-update normal tools/fb.bin");
    EXPECT_EQ(mixed.status, 1);
    EXPECT_NE(mixed.err.find("kivtool: tools/fb.bin is a flash builder file, not a firmware image.\n"),
              std::string::npos)
        << mixed.err;
    EXPECT_NE(mixed.err.find("`kivtool --device sim:0 --sim-state state.json fw-update builder IMAGE "
                             "--flash-builder tools/fb.bin`"),
              std::string::npos)
        << mixed.err;
    EXPECT_EQ(mixed.err.find("CRC"), std::string::npos) << mixed.err;
    // Named with --flash-builder, it is the one installed.
    auto missing = kivtool(sim + "fw-update builder image.bin --flash-builder tools/none.bin");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("tools/none.bin given with --flash-builder is missing"), std::string::npos)
        << missing.err;
    auto r = kivtool(sim + "fw-update builder image.bin --flash-builder tools/fb.bin");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Each step says which code goes in: the flash builder first, the image's normal code last.
    const auto builder = r.err.find("] Flash builder written and verified\n");
    const auto layout = r.err.find("] Writing the flash layout: Header\n");
    const auto code = r.err.find("] Normal code written and verified\n");
    EXPECT_NE(r.err.find("] Writing the flash builder\n"), std::string::npos) << r.err;
    ASSERT_NE(builder, std::string::npos) << r.err;
    EXPECT_LT(builder, layout) << r.err;
    EXPECT_LT(layout, code) << r.err;
    EXPECT_EQ(code, r.err.rfind("] Normal code written and verified\n")) << r.err;
}

// A module left in update mode under an identifier none of the tables knows:
// listed, and reached through --device to be switched back.
TEST_F(KivtoolBenchTest, AModuleUnderAnUnknownProductIsListedAndRecovered) {
    dir.write("lost.json", R"({"virtual_time": true, "devices": [
        {"product": "0x3008", "mode": "update", "update_mode_id": {"product": "0x3109"}},
        {"type": "foreign", "vendor": "0x046d", "product": "0xc077"}]})");
    auto list = kivtool("--sim=lost.json --sim-state state.json list");
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(
        list.out,
        "1209:3109  sim:0  type unknown product  at sim-1  update mode  (the normal code does not run)\n");
    auto all = kivtool("--sim-state state.json list --all");
    EXPECT_EQ(
        all.out,
        "1209:3109  sim:0  type unknown product  at sim-1  update mode  (the normal code does not run)\n"
        "046d:c077  sim:1  type not a module  at sim-2\n");
    // Without --device no command takes it; with it, by path or identifier, it answers.
    EXPECT_EQ(kivtool("--sim-state state.json mode").status, 1);
    auto version = kivtool("--sim-state state.json --device 1209:3109 version");
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_NE(version.out.find("normal: 2.3.1204.1\n"), std::string::npos) << version.out;
    auto back = kivtool("--sim-state state.json --device sim:0 mode normal");
    EXPECT_EQ(back.status, 0) << back.err;
    auto after = kivtool("--sim-state state.json list");
    EXPECT_EQ(after.out,
              "1209:3008  sim:0  type LME  at sim-1  normal mode  normal code 2.3.1204.1  (default)\n");
}

// The switch to update mode brings the module back under an identifier no
// table knows: the wait gives up, names what appeared, and its command works.
TEST_F(KivtoolBenchTest, AWaitThatGaveUpNamesTheNewInterfaceAndHowToReachIt) {
    dir.write("renamed.json", R"({"virtual_time": true, "devices": [
        {"product": "0x3002"},
        {"product": "0x3008", "update_mode_id": {"product": "0x3109"}}]})");
    auto r = kivtool("--sim=renamed.json --sim-state state.json --device sim:1 mode update");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.err.find("kivtool: The module did not come back after the reset.\n"
                   "A new interface of the module vendor appeared meanwhile: 1209:3109 at sim:1, an "
                   "unknown product; it may be the module. Try `kivtool --device sim:1 --sim-state "
                   "state.json mode`, then `kivtool --device sim:1 --sim-state state.json mode normal`.\n"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("cable"), std::string::npos) << r.err;
    auto back = kivtool("--device sim:1 --sim-state state.json mode normal");
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(kivtool("--sim-state state.json --device sim:1 mode").out, "Fw in Normal mode.\n");
}

TEST_F(KivtoolBenchTest, HelpAndCommandGroupsListTheirSubcommands) {
    auto help = kivtool("help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("model-config"), std::string::npos) << help.out;
    auto sub = kivtool("help cali get");
    EXPECT_EQ(sub.status, 0);
    EXPECT_NE(sub.out.find("Usage: kivtool cali get"), std::string::npos) << sub.out;
    // A group without its subcommand names them all.
    auto group = kivtool("model-config");
    EXPECT_EQ(group.status, 2);
    for (const char* name : {"  get ", "  set ", "  diff ", "  bin2txt "})
        EXPECT_NE(group.err.find(name), std::string::npos) << name << "\n" << group.err;
    EXPECT_EQ(group.err.rfind("kivtool: `kivtool model-config` needs a subcommand:\n", 0), 0u) << group.err;
}

}  // namespace
}  // namespace kiv
