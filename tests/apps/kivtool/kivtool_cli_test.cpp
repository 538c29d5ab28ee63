// kivtool as a service engineer drives it: choosing one of several modules,
// JSON output for scripts, the progress of an update, Ctrl+C in the middle of
// one, and hints that fit the failure. The built program on the simulator.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "kivimage/image_builder.hpp"
#include "full_image_file.hpp"
#include "kivtool_program_run.hpp"

namespace kiv {
namespace {

namespace ib = imagebuild;
using nlohmann::json;

// The tests look for this part of the hint on stderr. It must appear when no module is found and
// must stay away when the failure has another cause, such as a bad image or a stop on request.
constexpr const char* kCableHint = "Check that the module is attached and powered";

// Each test runs the built program as a separate process inside its own scratch directory, so
// nothing passes from one run to the next except files. A test that needs the module's state to
// carry on gives `--sim-state` a file and reads the same file in later runs.
class KivtoolCliTest : public ::testing::Test {
protected:
    // A skip here also keeps the test body from running, so no test meets a missing program. Both
    // scenario files are written before each test, which lets the bodies name two.json and
    // one.json without preparing them.
    void SetUp() override {
        KIV_SKIP_WITHOUT_PROGRAM_RUNS();
        if (!test::program_built("kivtool")) GTEST_SKIP() << "kivtool not built";
        // Two modules: the first by the device table is 0x3002, listed second.
        dir.write("two.json", R"({"virtual_time": true, "devices": [
            {"product": "0x3008", "versions": {"normal": "2.5.0101.3"}},
            {"product": "0x3002", "versions": {"normal": "2.3.1204.1"}}]})");
        // With no "devices" key the simulator supplies its default module, which the tests below
        // count on being 1209:3008. An empty list is something else: it means that no module is
        // attached.
        dir.write("one.json", R"({"virtual_time": true})");
    }
    // Names in `args` such as two.json are relative, so they resolve only because the run is given
    // the scratch directory. The limit caps a run that would otherwise hang the suite.
    test::ProgramRun kivtool(const std::string& args, int limit_s = 60) {
        return test::run_program(dir, "kivtool", args, limit_s);
    }
    // With exceptions off, output that is not JSON yields a discarded value instead of a throw, so
    // the failure shows the raw text. The check cannot end the calling test, because this helper
    // returns a value and ASSERT needs a void function.
    json parsed(const test::ProgramRun& r) {
        json doc = json::parse(r.out, nullptr, /*allow_exceptions=*/false);
        EXPECT_TRUE(doc.is_object()) << r.out;
        return doc;
    }
    // The default code size keeps images small for tests that only need a valid one. The progress
    // test passes a larger size, because it needs enough writing steps to compare.
    void write_image(const std::string& name, std::uint16_t pid, const std::string& normal_version,
                     std::size_t code_size = 0x1000) {
        test::write_full_image(dir, name, pid, normal_version, code_size);
    }
    // The test's own name is part of the directory name, so two tests of this fixture do not name
    // the same directory even when they run side by side.
    test::ScratchDir dir{std::string("cli-") +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(KivtoolCliTest, ListShowsEachModuleAndMarksTheDefault) {
    auto r = kivtool("--sim=two.json list");
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole text is compared, so this also fixes the order: modules appear as the scenario
    // lists them, while the default mark follows the device table and lands on the second line.
    EXPECT_EQ(r.out,
              "1209:3008  sim:0  type LME  at sim-1  normal mode  normal code 2.5.0101.3\n"
              "1209:3002  sim:1  type LMB  at sim-2  normal mode  normal code 2.3.1204.1  (default)\n");
    // --device takes the path or the place.
    for (const char* device : {"sim:0", "sim-1"}) {
        // Paths count from 0 and places from 1, so sim:0 and sim-1 are the same module. Either one
        // must move the default mark from the second line to the first.
        auto d = kivtool(std::string("--sim=two.json --device ") + device + " list");
        EXPECT_NE(d.out.find("sim:0  type LME  at sim-1  normal mode  normal code 2.5.0101.3  (default)\n"),
                  std::string::npos)
            << d.out;
    }
}

TEST_F(KivtoolCliTest, DeviceChoosesTheModuleAndFollowsItAcrossAReset) {
    dir.write("back-as.json", R"({"virtual_time": true, "devices": [
        {"product": "0x3002"},
        {"product": "0x3008", "faults": {"return_as": {"vendor": "0x093a", "product": "0x8002"}}}]})");
    // The default of two.json is the LMB module with 2.3.1204.1, so reading LME and 2.5.0101.3
    // shows that `--device` overrode the default.
    auto v = kivtool("--sim=two.json --device sim:0 version");
    EXPECT_EQ(v.status, 0) << v.err;
    EXPECT_NE(v.out.find("type: LME\n"), std::string::npos) << v.out;
    EXPECT_NE(v.out.find("normal: 2.5.0101.3\n"), std::string::npos) << v.out;

    // The reset takes the chosen module's product and finds it under its new identifier.
    auto r = kivtool("--sim=back-as.json --sim-state after.json --device sim:1 -v reset");
    // The chosen module leaves as 1209:3008 and comes back as 093a:8002. A reset that waited only
    // for the old identifier would not find it.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Touch Stat: Enable"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Open new device: 093a:8002"), std::string::npos) << r.err;
    // This run has no `--sim`: the modules come from the state file the reset saved. The first
    // must still be 1209:3002, which shows that the reset touched only the chosen one.
    auto after = kivtool("--sim-state after.json list");
    EXPECT_NE(after.out.find("1209:3002  sim:0"), std::string::npos) << after.out;
    EXPECT_NE(after.out.find("093a:8002  sim:1"), std::string::npos) << after.out;

    // two.json has only sim:0 and sim:1. A well-formed path with no module behind it is a failure
    // of the run, status 1, and not a usage error, status 2, so the cable hint belongs here.
    auto missing = kivtool("--sim=two.json --device sim:7 version");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no module at \"sim:7\""), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find(kCableHint), std::string::npos) << missing.err;
}

TEST_F(KivtoolCliTest, PidIsHexadecimalWithOrWithoutPrefix) {
    struct Case {
        const char* pid;
        int status;
    };
    // The digits are hexadecimal even without a prefix, so 3008 and 0x3008 are the same product.
    // 0x10000 is one more than 16 bits can hold, and 12296x starts with the decimal form of 0x3008
    // but must be refused for its last letter instead of being read up to it.
    for (const Case& c : {Case{"3008", 0}, Case{"0x3008", 0}, Case{"0X3008", 0}, Case{"0x10000", 2},
                          Case{"12296x", 2}, Case{"", 2}}) {
        // The single quotes keep the empty case as an argument of its own. Without them `--pid`
        // would stand last with no value, which is a different error.
        auto r = kivtool(std::string("--sim=one.json reset --pid '") + c.pid + "'");
        EXPECT_EQ(r.status, c.status) << c.pid << "\n" << r.out << r.err;
        if (c.status == 2) {
            EXPECT_NE(r.err.find("is not a USB identifier"), std::string::npos) << c.pid << r.err;
        }
    }
}

TEST_F(KivtoolCliTest, VersionFlagAndTheNearestCommand) {
    auto v = kivtool("--version");
    EXPECT_EQ(v.status, 0);
    EXPECT_TRUE(v.out.starts_with("kivtool ")) << v.out;
    auto u = kivtool("--sim=one.json verison");
    // Status 2 marks a command line that could not be understood. The suggestion is only printed:
    // the nearest command is not run in place of the mistyped one.
    EXPECT_EQ(u.status, 2);
    EXPECT_NE(u.err.find("unknown command \"verison\"; the nearest known one is \"version\""),
              std::string::npos)
        << u.err;
    auto h = kivtool("--help");
    for (const char* option : {"--device", "--json", "--version", "--sim-state"})
        EXPECT_NE(h.out.find(option), std::string::npos) << option;
}

// An empty value names no file and no module: neither the default module nor
// the system's devices stand in for it.
TEST_F(KivtoolCliTest, EmptySimAndDeviceValuesAreUsageErrors) {
    // Each option is tried with an empty value after "=" and as an empty next word, since the two
    // spellings reach the program as different arguments and must end in the same message.
    struct Case {
        const char* args;
        const char* message;
    };
    const Case cases[] = {
        {"--sim= list", "kivtool: --sim= names no scenario file"},
        {"--sim '' list", "kivtool: --sim= names no scenario file"},
        {"--sim-state= list", "kivtool: --sim-state needs the name of a state file."},
        {"--sim-state '' list", "kivtool: --sim-state needs the name of a state file."},
        {"--sim=one.json --device '' list", "kivtool: --device needs the path of a module"},
        {"--sim=one.json --device= list", "kivtool: --device needs the path of a module"},
    };
    for (const Case& c : cases) {
        auto r = kivtool(c.args);
        EXPECT_EQ(r.status, 2) << c.args << "\n" << r.out << r.err;
        // The message has to come first on stderr, so no log line or hint may precede it. The
        // empty stdout checked next makes sure that no list was printed for a module or file
        // nobody named.
        EXPECT_TRUE(r.err.starts_with(c.message)) << c.args << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
    // A bare --sim still means the default simulated module.
    EXPECT_EQ(kivtool("--sim list").status, 0);
}

TEST_F(KivtoolCliTest, JsonForEveryCommandThatReportsSomething) {
    write_image("image.bin", 0x3008, "2.5.0101.3");
    auto list = parsed(kivtool("--json --sim=two.json list"));
    // This stops the test if the size is wrong, since the lines below index both entries.
    ASSERT_EQ(list["modules"].size(), 2u);
    EXPECT_EQ(list["modules"][1]["path"], "sim:1");
    // The product is a JSON number, not the hexadecimal text of the plain listing, so a script can
    // compare it directly.
    EXPECT_EQ(list["modules"][1]["product"], 0x3002);
    EXPECT_EQ(list["modules"][1]["default"], true);
    EXPECT_EQ(list["modules"][0]["normal"], "2.5.0101.3");
    EXPECT_EQ(list["ok"], true);

    auto version = parsed(kivtool("--json --sim=two.json --device sim:0 version"));
    EXPECT_EQ(version["type"], "LME");
    EXPECT_EQ(version["normal"], "2.5.0101.3");
    EXPECT_EQ(version["outcome"], "Get version string done.");

    // Each region must carry all four keys. The count is asserted before the loop, because a loop
    // over an empty list would pass without checking anything.
    auto header = parsed(kivtool("--json --sim=one.json header"));
    EXPECT_EQ(header["header"]["mode"], "normal");
    ASSERT_EQ(header["header"]["regions"].size(), 5u);
    for (const auto& region : header["header"]["regions"])
        for (const char* key : {"name", "address", "length", "crc"}) EXPECT_TRUE(region.contains(key)) << key;

    auto mode = parsed(kivtool("--json --sim=one.json mode"));
    EXPECT_EQ(mode["mode"], "normal");
    EXPECT_EQ(mode["outcome"], "Fw in Normal mode.");

    // No `--sim` is needed: the command reads only the image file, not a module.
    auto info = parsed(kivtool("--json image-info image.bin"));
    EXPECT_EQ(info["image"]["kind"], "full");
    EXPECT_EQ(info["image"]["normal"], "2.5.0101.3");
    EXPECT_EQ(info["image"]["model_config"]["product"], 0x3008);

    auto i2c = parsed(kivtool("--json --sim=one.json i2c-test"));
    EXPECT_EQ(i2c["command"], "i2c-test");
    EXPECT_EQ(i2c["ok"], true);
    dir.write("fault.json", R"({"devices": [{"i2c_test_result": "0x1f"}]})");
    // The scenario makes the module report 0x1f. The document gives a fixed code for scripts,
    // while the outcome sentence keeps the number in hexadecimal without its prefix, as
    // "result=1f".
    auto fault = parsed(kivtool("--json --sim=fault.json i2c-test"));
    EXPECT_EQ(fault["error"]["code"], "test_failed");
    EXPECT_EQ(fault["outcome"], "Fail to test I2C path fail, result=1f.");
    EXPECT_FALSE(i2c["outcome"].get<std::string>().empty());

    // A failure is a document too, with the log and the hint on stderr.
    dir.write("none.json", R"({"devices": []})");
    // The empty device list leaves nothing to open. The exit status is 1, yet stdout still has to
    // hold one complete JSON object, so a script can parse it without looking at the status first.
    auto failed = kivtool("--json --sim=none.json version");
    EXPECT_EQ(failed.status, 1);
    auto doc = parsed(failed);
    EXPECT_EQ(doc["ok"], false);
    EXPECT_EQ(doc["outcome"], "Fail to Get Version String.");
    EXPECT_EQ(doc["error"]["code"], "no_module");
    EXPECT_EQ(doc["error"]["message"], "No known module is attached.");
    EXPECT_TRUE(doc["type"].is_null());  // no module, no type
    // A successful document has no "error" key, so a script can take the key's presence as the
    // sign of failure.
    EXPECT_FALSE(version.contains("error"));
    EXPECT_NE(failed.err.find(kCableHint), std::string::npos) << failed.err;
}

TEST_F(KivtoolCliTest, TheCodeWriteMovesTheProgressStepByStep) {
    write_image("image.bin", 0x3008, "2.5.0101.3", 0x10000);  // 65 chunks
    auto r = kivtool("--sim=one.json fw-update normal image.bin");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<int> writing;
    int verified = -1;
    std::size_t at = 0;
    // Each progress line starts with a bracketed percentage. The search takes the rest of the line
    // from the "[" and then goes on from its end, so a second bracket on the same line is not read
    // as another step.
    while ((at = r.err.find("[", at)) != std::string::npos) {
        const std::size_t end = r.err.find('\n', at);
        const std::string line = r.err.substr(at, end - at);
        at = end;
        // The three characters after the bracket hold the number, padded on the left: "[ 42%]"
        // gives " 42", and stoi skips the space. It throws when no digits follow, so another kind
        // of bracketed text on stderr would end the test here.
        const int percent = std::stoi(line.substr(1, 3));
        if (line.ends_with("Writing the normal code")) writing.push_back(percent);
        if (line.ends_with("Normal code written and verified")) verified = percent;
    }
    // Five steps are the least that shows real movement. The check also protects the lines below,
    // since back() needs a non-empty vector and the loop would compare nothing.
    ASSERT_GE(writing.size(), 5u) << r.err;
    // The steps must strictly rise, so a percentage printed twice for the same text fails just as
    // a falling one does.
    for (std::size_t i = 1; i < writing.size(); ++i) EXPECT_GT(writing[i], writing[i - 1]) << r.err;
    // `verified` starts at -1, so the test also fails when the closing line never appears.
    EXPECT_GT(verified, writing.back()) << r.err;
}

TEST_F(KivtoolCliTest, SigintDuringAnUpdateStopsSafelyAndKeepsTheState) {
    KIV_SKIP_WITHOUT_PROGRAM_SIGNALS();
    write_image("image.bin", 0x3008, "2.5.0101.3");
    // Unlike one.json this scenario does not ask for virtual time, and the module stays off the
    // bus for 1500 ms at a reset. That leaves the signal a window while the switch to update mode
    // is under way.
    dir.write("slow.json", R"({"devices": [{"reset_off_bus_ms": 1500}]})");
    // The signal is tied to text the program prints, not to a fixed delay, so it arrives during
    // the switch on a slow machine as well. The last argument is the number of signals.
    auto r = test::run_and_signal(dir, "kivtool",
                                  "--sim=slow.json --sim-state state.json fw-update normal image.bin",
                                  "Switching to update mode", "INT", 1);
    EXPECT_EQ(r.status, 128 + 2) << r.err;  // as the shell reports a command Ctrl+C ended
    // A requested stop has its own closing progress line. "Failed" must not appear beside it, or
    // the engineer would look for a fault that is not there.
    EXPECT_NE(r.err.find("] Stopped\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("] Failed\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Stop requested: the module is switching to update mode"), std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("Fail to update kiv firmware."), std::string::npos) << r.out;
    // The last lines say where the module is and what to run next.
    EXPECT_NE(r.err.find("The update was stopped; the module was left in normal mode.\nNext: "),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(r.err.ends_with("when ready.\n")) << r.err;
    // Both runs read the saved state, so they see the module as the stopped update left it: back
    // in normal mode and able to answer.
    auto mode = kivtool("--sim-state state.json mode");
    EXPECT_EQ(mode.out, "Fw in Normal mode.\n");
    auto version = kivtool("--sim-state state.json version");
    // The image carries 2.5.0101.3, so that version would appear only if its code had been
    // written. This relies on the default module starting with another version.
    EXPECT_EQ(version.out.find("normal: 2.5.0101.3"), std::string::npos)
        << "nothing written: " << version.out;
}

// Ctrl+C while the reset waits for the module: stopped on request, not a
// module that did not come back, and nothing said of the cable.
TEST_F(KivtoolCliTest, SigintDuringTheResetsWaitSaysItWasStoppedOnRequest) {
    KIV_SKIP_WITHOUT_PROGRAM_SIGNALS();
    dir.write("gone.json", R"({"devices": [{"faults": {"never_return_after_reset": true}}]})");
    // The module never comes back in this scenario, so the reset is still waiting when the signal
    // arrives and cannot finish first.
    auto r = test::run_and_signal(dir, "kivtool", "-v --json --sim=gone.json reset", "Wait the device reset.",
                                  "INT", 1);
    EXPECT_EQ(r.status, 128 + 2) << r.err;
    // The document is const, and operator[] on a const object must not be given a missing key.
    // Hence value() with a default, and the ASSERT on "error" before it is indexed.
    const json doc = parsed(r);
    EXPECT_EQ(doc.value("outcome", ""), "Fail to reset dev.");
    ASSERT_TRUE(doc.contains("error")) << r.out;
    EXPECT_EQ(doc["error"].value("code", ""), "interrupted");
    const std::string said = "The reset was stopped on request while waiting for the module to come back.";
    EXPECT_EQ(doc["error"].value("message", ""), said);
    // The same sentence must reach both readers: the script through the document and the person
    // through stderr.
    EXPECT_NE(r.err.find("kivtool: " + said + "\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(kCableHint), std::string::npos) << r.err;
    EXPECT_EQ(doc.value("hint", "").find(kCableHint), std::string::npos) << r.out;
}

TEST_F(KivtoolCliTest, ASecondSignalAbortsAndTheStateIsStillSaved) {
    KIV_SKIP_WITHOUT_PROGRAM_SIGNALS();
    write_image("image.bin", 0x3008, "2.5.0101.3");
    dir.write("slow.json", R"({"devices": [{"reset_off_bus_ms": 1500}]})");
    // The scenario is that of the single Ctrl+C test, but two signals are sent. The first asks for
    // an orderly stop; the second gives up on it, so the module may be left in the middle of the
    // switch.
    auto r = test::run_and_signal(dir, "kivtool",
                                  "--sim=slow.json --sim-state state.json fw-update normal image.bin",
                                  "Switching to update mode", "TERM", 2);
    EXPECT_EQ(r.status, test::kExitAfterTerm) << r.err;
    EXPECT_NE(r.err.find("Aborting the update"), std::string::npos) << r.err;
    // Aborted in the middle of its restart, the module may still be off the bus.
    EXPECT_TRUE(r.err.find("The module was left in update mode") != std::string::npos ||
                r.err.find("The module's mode could not be read after the update") != std::string::npos)
        << r.err;
    // The command to paste repeats the state file, so it acts on the same module.
    EXPECT_TRUE(r.err.ends_with("(`kivtool --sim-state state.json fw-update normal image.bin`).\n")) << r.err;
    EXPECT_EQ(r.err.find(kCableHint), std::string::npos) << r.err;
    // A list from the state file alone succeeds only if the aborted run still wrote a file that
    // can be read back.
    auto list = kivtool("--sim-state state.json list");
    EXPECT_EQ(list.status, 0) << "the state was saved: " << list.err;
}

TEST_F(KivtoolCliTest, HintsFitTheirCause) {
    // The module of one.json is 0x3008, so other.bin has the wrong product, while older.bin has
    // the right product and a version lower than the module's.
    write_image("other.bin", 0x3002, "2.5.0101.3");
    write_image("older.bin", 0x3008, "1.0.0000.1");
    ib::Bytes spoiled;
    std::string error;
    ASSERT_TRUE(ib::build_full_image(ib::default_full_image({}, {"1.0.0000.1", "2.5.0101.3", "2.3.1311.2"}),
                                     &spoiled, &error));
    // Flipping one bit changes the byte whatever it held, and a CRC detects any single-bit change.
    // It is done after the image is built, so the stored checksum still belongs to the old
    // contents.
    spoiled[88 + 0x3C000] ^= 1;  // the calibration table
    ASSERT_TRUE(ib::write_file((dir.path() / "spoiled.bin").string(), spoiled, &error));
    dir.write("none.json", R"({"devices": []})");
    struct Case {
        std::string args;
        std::string hint;
    };
    for (const Case& c : std::vector<Case>{
             {"--sim=one.json fw-update normal missing.bin", "The image file cannot be read: "},
             {"--sim=one.json fw-update normal spoiled.bin",
              "kivtool: Fail to check the calibration CRC: 0x"},
             // Another image is needed, not the same update again.
             {"--sim=one.json fw-update normal other.bin",
              "kivtool: The image other.bin is for the module 1209:3002, but this module is 1209:3008.\n"
              "Give an image made for this module; `kivtool image-info other.bin` shows which module "
              "other.bin "
              "is for.\n"},
             {"--sim=one.json fw-update normal older.bin", "Give --allow-older"},
             {"--sim=none.json version", kCableHint},
         }) {
        auto r = kivtool(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_NE(r.err.find(c.hint), std::string::npos) << c.args << "\n" << r.err;
        // The hint is a std::string, so this compares text, not pointers. Only the case without a
        // module may speak of the cable; the others reached the module or failed on the file.
        if (c.hint != kCableHint) {
            EXPECT_EQ(r.err.find(kCableHint), std::string::npos) << c.args << "\n" << r.err;
        }
    }
    auto missing = kivtool("--sim=one.json fw-update normal missing.bin");
    EXPECT_NE(missing.err.find("missing.bin"), std::string::npos);
    // The same image that was refused above is now accepted, so the refusal depended on its
    // version alone and the hint names an option that works.
    auto allowed = kivtool("--sim=one.json fw-update normal older.bin --allow-older");
    EXPECT_EQ(allowed.status, 0) << allowed.err;
}

TEST_F(KivtoolCliTest, AFailureSaysOneReasonAndVerboseShowsEveryRetry) {
    // The module drops off the bus at the first exchange and never returns: a look a second, 100 in all.
    dir.write("gone.json", R"({"virtual_time": true, "devices": [{"faults": {"never_return_after_reset": true,
        "drop_off_bus_at": {"report": 0, "count": 1}}}]})");
    // A hundred looks a second apart would outlast the 60 second limit of a run, so the scenario
    // asks for virtual time.
    auto r = kivtool("--sim=gone.json version");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find("Retry["), std::string::npos) << r.err;
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(r.err.rfind("kivtool: ", 0), 0u) << "the reason comes first: " << r.err;
    auto verbose = kivtool("-v --sim=gone.json version");
    // The retries count from 0, so number 99 is the last of the 100.
    EXPECT_NE(verbose.err.find("Retry[99]"), std::string::npos) << "-v shows every line";
}

TEST_F(KivtoolCliTest, ModeUpdateOnAModuleInUpdateModeSaysNothingChanged) {
    // The first run takes the module from one.json and saves it in update mode. The second names
    // only the state file, so it meets the module already switched.
    ASSERT_EQ(kivtool("--sim=one.json --sim-state s.json mode update").status, 0);
    auto again = kivtool("--sim-state s.json mode update");
    EXPECT_EQ(again.status, 0);
    // Stdout has the usual sentence and status 0, so a script may ask for the mode without
    // checking it first. Only stderr says that there was nothing to do.
    EXPECT_EQ(again.out, "Switch the kiv to Update mode.\n");
    EXPECT_NE(again.err.find("already in update mode; nothing was changed"), std::string::npos) << again.err;
}

TEST_F(KivtoolCliTest, ImageInfoFindsTheKindAndRefusesAForcedWrongOne) {
    ib::Bytes legacy = ib::build_legacy_image(ib::default_legacy_image({"1.0", "1.2.0330.4", "1.0"}));
    std::string error;
    ASSERT_TRUE(ib::write_file((dir.path() / "legacy.bin").string(), legacy, &error));
    // No `--kind` is given and the three files share the .bin ending, so the kind has to be found
    // from the contents.
    auto found = kivtool("image-info legacy.bin");
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_NE(found.out.find("Legacy image"), std::string::npos) << found.out;
    write_image("full.bin", 0x3008, "2.5.0101.3");
    ASSERT_TRUE(ib::write_file(
        (dir.path() / "fb.bin").string(),
        ib::build_flash_builder_file(ib::default_flash_builder_file({"1.0", "6.0.0001.1", "6.0.0001.1"})),
        &error));
    auto builder = kivtool("image-info fb.bin");
    EXPECT_EQ(builder.status, 0) << builder.err;
    EXPECT_NE(builder.out.find("Flash builder file"), std::string::npos) << builder.out;
    // full.bin is a valid image, but a forced kind is not replaced by the one that would be found.
    // The refusal is a failed run, status 1, with nothing on stdout that could pass for a
    // description.
    auto forced = kivtool("image-info --kind flash-builder full.bin");
    EXPECT_EQ(forced.status, 1);
    EXPECT_EQ(forced.out, "");
}

}  // namespace
}  // namespace kiv
