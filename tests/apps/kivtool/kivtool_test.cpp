// kivtool end to end: the built program against the simulated module.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "hid/transport.hpp"
#include "kivtool_program_run.hpp"

namespace kiv {
namespace {

using test::run_program;

// A simulated bus with nothing on it. One test passes it with --sim, another writes it over a
// saved state file.
constexpr const char* kNoModule = R"({"devices": []})";
// One module that refuses reports 10 and 3. It can still be opened, so a reset against it ends in
// "Fail to reset dev." and not in the open failure line.
constexpr const char* kResetRejected =
    R"({"devices": [{"faults": {"reject": [{"report": 10}, {"report": 3}]}}]})";

// The vendor id comes from kModuleVendorId, padded to four hex digits, while the product id 0x3008
// is fixed text. With a four-digit vendor id the line has 44 characters and fits the 64-byte
// buffer with its terminator.
std::string open_failure_line() {
    char line[64];
    std::snprintf(line, sizeof line, "Fail to open the HID device (0x%04x:0x3008)\n", kModuleVendorId);
    return line;
}

class KivtoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip stands before the build check, so where programs cannot be run a missing
        // kivtool is not reported as a failure.
        KIV_SKIP_WITHOUT_PROGRAM_RUNS();
        ASSERT_TRUE(test::program_built("kivtool")) << "kivtool is always built";
    }
    // Initialized while the fixture is constructed, when gtest has already set the current test.
    // In the parameterized suite the name carries the case index, as in UsageErrorsExitWithTwo/0,
    // so the cases get different names.
    test::ScratchDir dir{::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(KivtoolTest, SimResetPrintsTouchStatAndSucceeds) {
    auto r = run_program(dir, "kivtool", "--sim reset");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Touch Stat: Enable\n");
}

// The module leaves the bus on the reset request before its answer arrives
// and comes back as a new device with no place, as one served through
// /dev/uhid does: the reset waits for it as for any reset and succeeds.
TEST_F(KivtoolTest, ResetWhoseModuleLeavesBeforeAnsweringSucceeds) {
    dir.write("lost.json", R"({"virtual_time": true, "new_path_on_return": true, "places_unknown": true,
        "devices": [{"faults": {"reset_answer_lost": true}}]})");
    auto r = run_program(dir, "kivtool", "--sim=lost.json -v reset");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Touch Stat: Enable\n");
    // One unbroken literal, so these messages must follow each other in this order with nothing
    // between them. The " done." is looked for separately, which leaves open what is printed
    // during the wait.
    EXPECT_NE(r.err.find("HidD_SetFeature() Error:[5]Input/output error\n"
                         "Fail to set dev ctrl cmd\n @ kiv_set_dev_ctrl()\n"
                         "The module left the bus on the reset request.\n"
                         "Wait the device reset."),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(" done.\n"), std::string::npos) << r.err;
    // The lost answer must not make the program send the reset again.
    EXPECT_EQ(r.err.find("Retry["), std::string::npos) << r.err;
}

TEST_F(KivtoolTest, NoModuleFailsAtOnceWithTheOpenFailureLineLogAndHint) {
    dir.write("none.json", kNoModule);
    auto r = run_program(dir, "kivtool", "--sim=none.json reset");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, open_failure_line());
    // The limit shows that an absent module is not waited for.
    EXPECT_LT(r.seconds, 1.0);
    EXPECT_NE(r.err.find("udev"), std::string::npos) << r.err;
}

TEST_F(KivtoolTest, FailedResetSaysWhyInOneLineAndShowsTheLogWithVerbose) {
    dir.write("rejects.json", kResetRejected);
    auto r = run_program(dir, "kivtool", "--sim=rejects.json reset");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Fail to reset dev.\n");
    // Compared as a whole: without -v, a single log message on stderr would fail this.
    EXPECT_EQ(r.err,
              "kivtool: The module did not take the reset request.\n"
              "Run again with -v to see every message as it is logged.\n");
    r = run_program(dir, "kivtool", "--sim=rejects.json -v reset");
    EXPECT_NE(r.err.find(" @ kiv_set_dev_ctrl()\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Fail to get the firmware header.\n"), std::string::npos) << r.err;
}

TEST_F(KivtoolTest, VerboseAndLogFileGetEveryMessageWithUnixLineEnds) {
    // The log name is relative and the file is read from the scratch directory below, so the
    // program has to run there.
    auto r = run_program(dir, "kivtool", "-v --log run.log --sim reset");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string log = test::read_text_file(dir.path() / "run.log");
#if defined(_WIN32)
    // The log file ends its lines as the system's text files do: CR LF, each.
    EXPECT_NE(log.find(" done.\r\n"), std::string::npos) << log;
    // A CR as the very last character fails too, since substr then gives one character instead of
    // two.
    for (std::size_t at = log.find('\r'); at != std::string::npos; at = log.find('\r', at + 1))
        EXPECT_EQ(log.substr(at, 2), "\r\n") << log;
    std::erase(log, '\r');
#endif
    for (const std::string& text : {r.err, log}) {
        EXPECT_NE(text.find("Wait the device reset."), std::string::npos) << text;
        EXPECT_NE(text.find(" done.\n"), std::string::npos) << text;
        // On Windows this checks only stderr, because the log's CRs were erased above.
        EXPECT_EQ(text.find('\r'), std::string::npos);
    }
    EXPECT_EQ(r.err, log);
}

TEST_F(KivtoolTest, SimStateIsLoadedWhenPresentAndSavedBack) {
    // state.json does not exist yet, so this run starts from the default bus, whose module can be
    // reset.
    auto first = run_program(dir, "kivtool", "--sim-state state.json reset");
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_NE(test::read_text_file(dir.path() / "state.json").find("devices"), std::string::npos);

    // A saved bus without modules: the next run must find none.
    dir.write("state.json", kNoModule);
    // If the saved file were ignored, this run would succeed like the first one.
    auto second = run_program(dir, "kivtool", "--sim-state state.json reset");
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, open_failure_line());
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "state.json"));
}

TEST_F(KivtoolTest, ResetModuleThatNeverComesBackIsNotReplacedByTheOtherModule) {
    // Virtual time: the whole reconnect wait (about four and a half minutes) costs nothing.
    dir.write("two-modules.json", R"({"virtual_time": true, "devices": [
        {"product": "0x3008", "faults": {"never_return_after_reset": true}},
        {"product": "0x3002"}]})");
    // Listing saves the bus without a reset, as the baseline. The two runs use separate state
    // files, so the second does not start from what the first saved.
    auto before = run_program(dir, "kivtool", "--sim=two-modules.json --sim-state before.json list");
    ASSERT_EQ(before.status, 0) << before.err;
    auto r = run_program(dir, "kivtool", "--sim=two-modules.json --sim-state after.json -v reset");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out, "Fail to reset dev.\n");
    EXPECT_NE(
        r.err.find(" Failed.\nThe module did not come back; the other modules on the bus were left alone: "),
        std::string::npos)
        << r.err;
    const auto saved_before = nlohmann::json::parse(test::read_text_file(dir.path() / "before.json"));
    const auto saved_after = nlohmann::json::parse(test::read_text_file(dir.path() / "after.json"));
    // The whole saved entry is compared, so any change to the second module's state shows up.
    EXPECT_EQ(saved_after["devices"][1], saved_before["devices"][1]) << "0x3002 was touched";
    EXPECT_EQ(saved_after["devices"][0]["status"]["gone"], true);
}

// Takes the build check and scratch directory from KivtoolTest and adds the command line as
// parameter.
class KivtoolUsageTest : public KivtoolTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(KivtoolUsageTest, UsageErrorsExitWithTwo) {
    auto r = run_program(dir, "kivtool", GetParam());
    // Status 2 is kept apart from status 1, which the tests above expect when a valid command
    // fails.
    EXPECT_EQ(r.status, 2) << GetParam() << "\n" << r.out << r.err;
    EXPECT_EQ(r.out.find("Touch Stat"), std::string::npos);
}

// 0x13008 does not fit 16 bits; cut to its low 16 bits it would become 0x3008, a valid product id,
// so it has to be refused and not shortened. No test writes missing.json, so that case names a
// file that is absent.
INSTANTIATE_TEST_SUITE_P(Cases, KivtoolUsageTest,
                         ::testing::Values("", "--bogus reset", "reset --pid 0x13008", "reset surplus",
                                           "--sim=missing.json reset", "no-such-command"));

TEST_F(KivtoolTest, HelpNamesEverySubcommandAndExitsZero) {
    auto r = run_program(dir, "kivtool", "--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("reset"), std::string::npos);
    EXPECT_NE(r.out.find("list"), std::string::npos);
    // The subcommand has its own help, which must name its options, here --pid.
    auto sub = run_program(dir, "kivtool", "reset --help");
    EXPECT_EQ(sub.status, 0);
    EXPECT_NE(sub.out.find("--pid"), std::string::npos);
}

}  // namespace
}  // namespace kiv
