// The operator console's command line, as both front ends parse it.
#include "console_options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiv::app {
namespace {

using Action = ParsedOptions::Action;

// Each row states the whole expected result, not just the option it is about, so an option that
// disturbs another field is caught too.
TEST(ConsoleOptions, TakesEveryOptionInEachSpelling) {
    struct Case {
        std::vector<std::string> args;
        Action action;
        // sim is also expected to be true when only --sim-state is given, since a state file
        // implies the simulated module.
        bool service, sim;
        std::string scenario, state;
        bool verbose;
        std::string log;
    };
    // The file after --sim is optional, so in "--sim -v" the dash makes -v an option of its own
    // and the scenario stays empty; --log needs a value and takes whatever follows. When --log is
    // repeated, the last value wins. Help wins over --version and over a stray argument, yet the
    // options beside it are still read: "-h --service" gives help with service set.
    const Case cases[] = {
        {{}, Action::run, false, false, "", "", false, ""},
        {{"--service"}, Action::run, true, false, "", "", false, ""},
        {{"--sim"}, Action::run, false, true, "", "", false, ""},
        {{"--sim", "-v"}, Action::run, false, true, "", "", true, ""},
        {{"--sim", "two.json", "--service"}, Action::run, true, true, "two.json", "", false, ""},
        {{"--sim=two.json"}, Action::run, false, true, "two.json", "", false, ""},
        {{"-sim", "two.json", "-service"}, Action::run, true, true, "two.json", "", false, ""},
        {{"--sim-state", "state.json"}, Action::run, false, true, "", "state.json", false, ""},
        {{"--sim-state=state.json", "--sim"}, Action::run, false, true, "", "state.json", false, ""},
        {{"--verbose", "--log", "out.log"}, Action::run, false, false, "", "", true, "out.log"},
        {{"--log=out.log"}, Action::run, false, false, "", "", false, "out.log"},
        // A value is taken as given, even one that looks like an option.
        {{"-log", "-v"}, Action::run, false, false, "", "", false, "-v"},
        {{"--log", "-run.log"}, Action::run, false, false, "", "", false, "-run.log"},
        {{"--log", "a.log", "--log", "b.log"}, Action::run, false, false, "", "", false, "b.log"},
        {{"--help"}, Action::help, false, false, "", "", false, ""},
        {{"-h", "--service"}, Action::help, true, false, "", "", false, ""},
        {{"-?"}, Action::help, false, false, "", "", false, ""},
        {{"--help", "extra"}, Action::help, false, false, "", "", false, ""},
        {{"--version"}, Action::version, false, false, "", "", false, ""},
        {{"--version", "--help"}, Action::help, false, false, "", "", false, ""},
    };
    for (const auto& c : cases) {
        // Every row runs through the same expectations, so the arguments are printed to tell which
        // row failed.
        const std::string shown = ::testing::PrintToString(c.args);
        const ParsedOptions parsed = parse_console_options(c.args);
        // The parser's error is added here because a row that was wrongly refused then explains
        // itself. EXPECT, unlike ASSERT, lets the remaining rows run.
        EXPECT_EQ(parsed.action, c.action) << shown << ": " << parsed.error;
        EXPECT_EQ(parsed.options.service, c.service) << shown;
        EXPECT_EQ(parsed.options.sim, c.sim) << shown;
        EXPECT_EQ(parsed.options.sim_scenario, c.scenario) << shown;
        EXPECT_EQ(parsed.options.sim_state, c.state) << shown;
        EXPECT_EQ(parsed.options.verbose, c.verbose) << shown;
        EXPECT_EQ(parsed.options.log_file, c.log) << shown;
    }
}

// Neither option switches the simulation on: sim is true only in the row that also gives --sim.
// Both take their file as a separate argument or after an equals sign, and both combine with other
// options.
TEST(ConsoleOptions, RecordsOrReplaysAsKivtoolDoes) {
    struct Case {
        std::vector<std::string> args;
        std::string record, replay;
        bool sim;
    };
    const Case cases[] = {
        {{"--sim", "--record", "run.jsonl"}, "run.jsonl", "", true},
        {{"-record=run.jsonl"}, "run.jsonl", "", false},  // the system's module
        {{"--replay", "run.jsonl", "--service"}, "", "run.jsonl", false},
        {{"--replay=run.jsonl", "-v"}, "", "run.jsonl", false},
    };
    for (const auto& c : cases) {
        const ParsedOptions parsed = parse_console_options(c.args);
        EXPECT_EQ(parsed.action, Action::run) << ::testing::PrintToString(c.args) << ": " << parsed.error;
        // The two names are checked together, so a file name that lands in the wrong one of them
        // fails the row.
        EXPECT_EQ(parsed.options.record, c.record) << ::testing::PrintToString(c.args);
        EXPECT_EQ(parsed.options.replay, c.replay) << ::testing::PrintToString(c.args);
        EXPECT_EQ(parsed.options.sim, c.sim) << ::testing::PrintToString(c.args);
    }
}

// The message is compared in full, so a change of wording in the parser has to be made here as
// well.
TEST(ConsoleOptions, RefusesWhatNamesNothingOrIsUnknown) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // An empty value counts as a missing name, whether written "--sim=" or as an empty argument,
    // and a single-dash spelling is reported with two dashes. "--simulate" shows that a longer
    // word is not taken for --sim. An unknown option wins over --help, although a stray argument
    // does not. After "--" even "--service" is a plain argument and is refused as one. The
    // exclusions hold in either order, and --sim-state excludes a replay just as --sim does.
    const Case cases[] = {
        {{"--sim="},
         "--sim= names no scenario file: give --sim alone for the default simulated module, or --sim=FILE."},
        {{"--sim", ""},
         "--sim= names no scenario file: give --sim alone for the default simulated module, or --sim=FILE."},
        {{"--sim-state="}, "--sim-state needs the name of a state file."},
        {{"-sim-state", ""}, "--sim-state needs the name of a state file."},
        {{"--sim-state"}, "Missing value after '--sim-state'."},
        {{"--service", "--log"}, "Missing value after '--log'."},
        {{"--bogus"}, "Unknown option 'bogus'."},
        {{"--simulate"}, "Unknown option 'simulate'."},
        {{"-x"}, "Unknown option 'x'."},
        {{"--help", "--bogus"}, "Unknown option 'bogus'."},
        {{"--service=yes"}, "Unexpected value after '--service'."},
        {{"-v=1"}, "Unexpected value after '-v'."},
        {{"extra"}, "unexpected argument extra"},
        {{"--sim", "one.json", "two.json"}, "unexpected argument two.json"},
        {{"--", "extra"}, "unexpected argument extra"},
        {{"--", "--service"}, "unexpected argument --service"},
        // A replay is the module: no simulated one beside it, and no recording of it.
        {{"--sim", "--replay", "run.jsonl"}, "--sim excludes --replay"},
        {{"--replay", "run.jsonl", "--sim=one.json"}, "--sim excludes --replay"},
        {{"--sim-state", "state.json", "--replay", "run.jsonl"}, "--sim-state excludes --replay"},
        {{"--replay", "run.jsonl", "--record", "again.jsonl"}, "--record excludes --replay"},
        {{"--record="}, "--record needs the name of a recording file."},
        {{"--replay", ""}, "--replay needs the name of a recording file."},
        {{"--replay"}, "Missing value after '--replay'."},
        // The service window's test options belong to the front ends that offer them.
        {{"--service", "--test-press", "btn_ver_info"}, "Unknown option 'test-press'."},
    };
    for (const auto& c : cases) {
        // Parsed with the default option set, where the test options are not offered; that is why
        // --test-press is unknown here and accepted in the next test.
        const ParsedOptions parsed = parse_console_options(c.args);
        EXPECT_EQ(parsed.action, Action::usage_error) << ::testing::PrintToString(c.args);
        EXPECT_EQ(parsed.error, c.error) << ::testing::PrintToString(c.args);
    }
}

// The full trio is accepted first, with one value after an equals sign and one as a separate
// argument; then each incomplete pair is refused.
TEST(ConsoleOptions, TestOptionsGoTogetherWithTheServiceWindow) {
    const ConsoleOptionSet with_tests{.test_options = true};
    const ParsedOptions test_run =
        parse_console_options({"--service", "--test-press=btn_ver_info", "--test-memo", "m.txt"}, with_tests);
    EXPECT_EQ(test_run.action, Action::run) << test_run.error;
    EXPECT_EQ(test_run.options.test_press, "btn_ver_info");
    EXPECT_EQ(test_run.options.test_memo, "m.txt");

    // Each list leaves out one of the three: first --service, then --test-memo, then --test-press.
    // The vector type is spelled out because the loop could not deduce an element type from bare
    // nested braces.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--test-press", "btn_ver_info", "--test-memo", "m.txt"},
          std::vector<std::string>{"--service", "--test-press", "btn_ver_info"},
          std::vector<std::string>{"--service", "--test-memo", "m.txt"}}) {
        const ParsedOptions parsed = parse_console_options(args, with_tests);
        EXPECT_EQ(parsed.action, Action::usage_error) << ::testing::PrintToString(args);
        // One message serves all three cases, whichever part is absent.
        EXPECT_EQ(parsed.error, "--test-press and --test-memo go together, with --service.")
            << ::testing::PrintToString(args);
    }
}

}  // namespace
}  // namespace kiv::app
