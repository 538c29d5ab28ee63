// Scenario JSON: what each key does, and the messages for what is wrong.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "kivtool_program_run.hpp"
#include "sim/layout.hpp"
#include "sim_test_support.hpp"
#include "posix_fifo.hpp"

namespace kiv::test {
namespace {

// Feeds scenario JSON to the simulator and checks either the module state that comes out or the
// message for what is wrong. Accepted scenarios go in through the fixture's start or start_module,
// after which `sim` and module() show the result. Refused ones go straight to Simulator::from_json
// or from_file, which return null and fill the error string. Most messages are compared whole, so
// the path to the faulty key, such as devices[0].product, is part of what these tests hold fixed.
class SimScenario : public SimBusTest {};

TEST_F(SimScenario, EmptyScenarioIsTheDefaultAndEmptyDeviceListAnEmptyBus) {
    start("{}");
    // This simulator is built without any JSON, so comparing the two states whole ties "{}" to the
    // built-in default.
    auto defaults = sim::Simulator::with_default_scenario();
    ASSERT_EQ(sim->module_count(), 1u);
    EXPECT_EQ(module().state(), defaults->module(0).state());
    const auto& s = module().state();
    // The comparison above would still pass if both sides changed together; these literal values
    // pin the default itself.
    EXPECT_EQ(s.listed_id, (sim::UsbId{V, 0x3008}));
    EXPECT_EQ(s.mode, sim::FwMode::normal);
    EXPECT_EQ(s.versions, (sim::VersionStrings{"1.0.0000.1", "2.3.1204.1", "2.3.1204.1"}));
    EXPECT_EQ(s.reset_off_bus_ms, 300u);
    EXPECT_EQ(s.faults, sim::SimFaults{});
    EXPECT_FALSE(sim->virtual_time());

    start(R"({"virtual_time": true})");
    EXPECT_TRUE(sim->virtual_time());

    // A missing "devices" key and an empty array differ: the first gives the one default module,
    // the second gives no module at all.
    start(R"({"devices": []})");
    EXPECT_EQ(sim->module_count(), 0u);
    EXPECT_TRUE(listed().empty());
}

TEST_F(SimScenario, ModuleKeysSetIdentifiersModeAndFaults) {
    // Numbers come in three spellings here: a JSON number (4660 is 0x1234), a "0x" hex string, and
    // a decimal string for the device version. The update identifier leaves its vendor out on
    // purpose, to show where the default comes from.
    start(R"({"description": "two modules", "devices": [{
        "vendor": 4660, "product": "0x3001",
        "update_mode_id": {"product": "0x3101"},
        "flash_builder_id": {"vendor": "0x093a", "product": "0x9999"},
        "mode": "update", "device_version": "305419896", "reset_off_bus_ms": 2500,
        "faults": {"reject": [{"report": 3, "direction": "get"}], "not_connected_exchanges": 4,
                   "busy_reads_after_write": 7, "return_as": {"vendor": "0x093a", "product": "0x8002"}}
    }]})");
    const auto& s = module().state();
    EXPECT_EQ(s.normal_id, (sim::UsbId{0x1234, 0x3001}));
    EXPECT_EQ(s.update_id, (sim::UsbId{0x1234, 0x3101})) << "vendor defaults to the normal one";
    EXPECT_EQ(s.flash_builder_id, (sim::UsbId{0x093a, 0x9999}));
    EXPECT_EQ(s.listed_id, s.update_id) << "listed under its mode's identifier";
    EXPECT_EQ(s.mode, sim::FwMode::update);
    EXPECT_TRUE(module().header_says_update()) << "the header agrees with the mode";
    EXPECT_EQ(s.device_version, 305419896u);
    EXPECT_EQ(s.reset_off_bus_ms, 2500u);
    // Direction "get" turns into the pair false, true behind the report number: setting report 3
    // still works, reading it is refused.
    EXPECT_EQ(s.faults.reject, (std::vector<sim::RejectRule>{{3, false, true}}));
    EXPECT_EQ(s.faults.not_connected_exchanges, 4u);
    EXPECT_EQ(s.faults.busy_reads_after_write, 7u);
    EXPECT_EQ(s.faults.return_as, (sim::UsbId{0x093a, 0x8002}));
}

TEST_F(SimScenario, HeaderKeyReplacesTheHeader) {
    std::string hex;
    // Builds 68 bytes of two digits each, the 136 digits the key demands. Byte 4 is 01 and the
    // others are a5.
    for (int i = 0; i < 68; ++i) hex += i == 4 ? "01" : "a5";
    // The raw strings supply the key and the quotes around the digits, so the argument is a bare
    // member for the module object, not a whole scenario.
    start_module(R"("header": ")" + hex + R"(")");
    EXPECT_TRUE(module().header_says_update());
    // Header and running mode are separate state. The "mode" key sets both to agree, while
    // "header" alone lets them differ.
    EXPECT_EQ(module().mode(), sim::FwMode::normal) << "until the next restart";
    EXPECT_EQ(module().header()[0], 0xa5);
}

// Each case holds a single mistake, so the expected message doesn't depend on the order in which
// the reader checks its keys.
TEST_F(SimScenario, MistakesAreNamed) {
    struct Case {
        const char* json;
        const char* message;
    };
    // Messages show range errors in decimal: 0x13008 is 77832, above 65535. A negative number is
    // refused for its kind, not its range. The flash block starts at 524287, the last byte of the
    // area, and its two bytes would end at 524289, one past the 524288 allowed. Foreign devices
    // take a smaller set of keys, so "mode" is unknown there though a module accepts it.
    const Case cases[] = {
        {R"({"device": []})", "scenario: unknown key \"device\""},
        {R"({"devices": {}})", "devices: expected an array"},
        {R"({"devices": [{"prodcut": "0x3008"}]})", "devices[0]: unknown key \"prodcut\""},
        {R"({"devices": [{}, {"faults": {"always_bussy": true}}]})",
         "devices[1].faults: unknown key \"always_bussy\""},
        {R"({"devices": [{"product": "0x13008"}]})",
         "devices[0].product: 77832 is out of range (at most 65535)"},
        {R"({"devices": [{"product": "3008h"}]})", "devices[0].product: \"3008h\" is not a number"},
        {R"({"devices": [{"product": -1}]})",
         "devices[0].product: expected an unsigned number or a \"0x\" hex string"},
        {R"({"devices": [{"mode": "boot"}]})",
         "devices[0].mode: \"boot\" is not \"normal\", \"update\" or \"flash_builder\""},
        {R"({"devices": [{"type": "keyboard"}]})",
         "devices[0].type: \"keyboard\" is not \"module\" or \"foreign\""},
        {R"({"devices": [{"type": "foreign", "mode": "normal"}]})", "devices[0]: unknown key \"mode\""},
        {R"({"devices": [{"faults": {"reject": [{"report": 10, "direction": "put"}]}}]})",
         "devices[0].faults.reject[0].direction: \"put\" is not \"set\", \"get\" or \"both\""},
        {R"({"devices": [{"faults": {"reject": [{"direction": "set"}]}}]})",
         "devices[0].faults.reject[0].report: missing"},
        {R"({"devices": [{"faults": {"stay_on_bus_on_reset": 1}}]})",
         "devices[0].faults.stay_on_bus_on_reset: expected true or false"},
        {R"({"devices": [{"versions": {"normal": 2}}]})", "devices[0].versions.normal: expected a string"},
        {R"({"devices": [{"header": "0011"}]})", "devices[0].header: expected 68 bytes as 136 hex digits"},
        {R"({"devices": [{"flash": {"blocks": [{"offset": 524287, "hex": "0000"}]}}]})",
         "devices[0].flash.blocks[0]: block runs past the end of the area (524288 bytes)"},
        {R"({"devices": [{"device_info": {"blocks": [{"offset": 0, "hex": "0g"}]}}]})",
         "devices[0].device_info.blocks[0].hex: expected an even number of hex digits"},
        {R"({"virtual_time": "yes"})", "scenario.virtual_time: expected true or false"},
        {R"([1, 2])", "scenario: expected an object"},
    };
    for (const auto& c : cases) {
        // A fresh string for each case keeps a message from an earlier one from passing as this
        // one's.
        std::string error;
        EXPECT_EQ(sim::Simulator::from_json(c.json, &error), nullptr) << c.json;
        EXPECT_EQ(error, c.message) << c.json;
    }
}

TEST_F(SimScenario, BrokenJsonAndMissingFile) {
    std::string error;
    EXPECT_EQ(sim::Simulator::from_json(R"({"devices": [)", &error), nullptr);
    // Searching backwards from position 0 can only match at the start, so a result of 0 means the
    // message begins with this prefix. The detail after it is left open.
    EXPECT_EQ(error.rfind("not valid JSON: ", 0), 0u) << error;

    const auto missing = std::filesystem::temp_directory_path() / "kiv-sim-no-such-scenario.json";
    EXPECT_EQ(sim::Simulator::from_file(missing, &error), nullptr);
    // The string still held the JSON message from above, so an exact match also shows that it was
    // replaced, not appended to.
    EXPECT_EQ(error, "cannot read " + missing.string() + ": No such file or directory");
}

// The largest double is about 1.8e308, so 1e309 and 1E400 fit the grammar but have no finite
// value. The cases put them in a plain text key, in an identifier and deep inside the faults.
TEST_F(SimScenario, NumbersBeyondADoubleAreAnErrorNotACrash) {
    // Valid JSON syntax that the parser cannot represent, anywhere in the file.
    for (const char* json :
         {R"({"description": 1e309})", R"({"description": -1e309})", R"({"devices": [{"product": 1e309}]})",
          R"({"devices": [{"faults": {"drop_off_bus_at": {"report": 4, "count": 1E400}}}]})"}) {
        SCOPED_TRACE(json);
        std::string error;
        EXPECT_EQ(sim::Simulator::from_json(json, &error), nullptr);
        // "not usable" sets these files apart from the "not valid JSON" of a syntax error.
        EXPECT_EQ(error.rfind("not usable JSON: ", 0), 0u) << error;
        EXPECT_NE(error.find("number overflow"), std::string::npos) << error;
    }
}

TEST_F(SimScenario, OnlyRegularFilesUpTo64MiBAreRead) {
    ScratchDir dir("sim-scenario-files");
    // Opening a FIFO for reading normally blocks until a writer appears, so a reader that opened
    // it before checking its type could hang this test.
    const test::TestFifo bench(dir.path(), "bench.json");
    const auto fifo = bench.path();
    const auto big = dir.write("big.json", "{}");
    // Grows the file to one byte over the limit, the smallest size that must be refused.
    std::filesystem::resize_file(big, sim::kMaxScenarioFileBytes + 1);
    // The messages are put together from paths at run time, so this struct owns its strings
    // instead of pointing to literals.
    struct Case {
        std::filesystem::path path;
        std::string message;
    };
    for (const Case& c : {Case{fifo, "cannot read " + fifo.string() + ": it is a FIFO"},
                          Case{big, "cannot read " + big.string() + ": it is larger than 64 MiB"},
                          Case{dir.path(), "cannot read " + dir.path().string() + ": it is a directory"}}) {
        std::string error;
        EXPECT_EQ(sim::Simulator::from_file(c.path, &error), nullptr);
        EXPECT_EQ(error, c.message);
#if defined(_WIN32)
        // To the file system a named pipe is no file: as a state file, one not made yet.
        if (c.path == fifo) continue;
#endif
        // Loading a state refuses the same paths with the same words as reading a scenario. The
        // default module is there to show that it survives the refusal.
        auto s = sim::Simulator::with_default_scenario();
        EXPECT_FALSE(s->load_state(c.path, &error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(s->module_count(), 1u) << "a refused state changes nothing";
    }
}

TEST_F(SimScenario, FileErrorsNameTheFile) {
    const auto path = std::filesystem::temp_directory_path() / "kiv-sim-scenario-test.json";
    {
        std::FILE* f = std::fopen(path.string().c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The first line is a comment, which strict JSON forbids. The expected error is about the
        // key on the second line, so the comment must have been skipped.
        std::fputs("// a bench with a typo\n{\"devices\": [{\"modee\": \"update\"}]}\n", f);
        // Closing writes out the buffered text; the read below would otherwise find an empty file.
        std::fclose(f);
    }
    std::string error;
    EXPECT_EQ(sim::Simulator::from_file(path, &error), nullptr);
    // from_file puts the path in front of the message that from_json gives on its own.
    EXPECT_EQ(error, path.string() + ": devices[0]: unknown key \"modee\"");
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace kiv::test
