// Saving and loading the simulated modules' state.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "sim_test_support.hpp"

namespace kiv::test {
namespace {

// Saves a simulated bus to a JSON file and loads it into the same or another simulator, then
// compares module states, listings and error texts. `path` is the one file a test works on: SetUp
// makes sure it is absent and TearDown removes it. Loading replaces the devices of the simulator
// it is called on, so handles opened earlier die, while a load that fails must leave everything as
// it was.
class SimState : public SimBusTest {
protected:
    void SetUp() override {
        // The test's name is part of the file name, so tests of this fixture running at the same
        // time do not share a file.
        path = std::filesystem::temp_directory_path() /
               ("kiv-sim-state-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".json");
        std::filesystem::remove(path);
    }
    void TearDown() override { std::filesystem::remove(path); }
    // The temporary stream is closed at the end of the statement, so the text is complete on disk
    // before the next call reads it.
    void write_file(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::filesystem::path path;
};

TEST_F(SimState, RoundTripKeepsEveryModuleAndTheListing) {
    // The foreign device is listed but is no module: three devices give a module count of 2, and
    // module(0) is the 0x3009 one.
    start(R"({"devices": [
        {"type": "foreign", "vendor": "0x046d", "product": "0xc077", "interface_flags": 0},
        {"product": "0x3009", "update_mode_id": {"product": "0x3109"}, "reset_off_bus_ms": 50,
         "versions": {"normal": "2.2.1103.1"},
         "faults": {"not_connected_exchanges": 1, "busy_reads_after_write": 3,
                    "reject": [{"report": 7, "direction": "get"}], "refuse_device_version": true}},
        {"product": "0x3002", "mode": "flash_builder", "faults": {"reset_answer_lost": true}}
    ]})");
    // Change what a session changes: a spoiled exchange, a new header, a reset into update mode.
    auto h = open_id(V, 0x3009);
    ASSERT_NE(h, platform::kInvalidHandle);
    // Uses up the single "not connected" exchange, so that the header read after it succeeds.
    EXPECT_TRUE(get(h, 3, 72).empty());
    Bytes r = get(h, 3, 72);
    r[1] = 0x08;
    r[4 + 4] |= 1;
    // Inverts a header byte, so that a load falling back on the default header would show.
    r[4 + 40] ^= 0xFF;
    ASSERT_TRUE(set(h, r));
    clock.sleep_ms(50);
    h = open_id(V, 0x3109);
    // No header read may follow before the save: the check for 3 busy reads left relies on the
    // counter being untouched.
    ASSERT_TRUE(set(h, dev_ctrl(0x05000000)));  // starts the busy counter
    module(0).state().flash[0x7FFFF] = 0x12;
    const auto ids_before = listed_ids();
    ASSERT_TRUE(sim->save_state(path, nullptr));

    std::string error;
    auto fresh = sim::Simulator::with_default_scenario();
    ASSERT_TRUE(fresh->load_state(path, &error)) << error;
    ASSERT_EQ(fresh->module_count(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(fresh->module(i).state(), module(i).state()) << "module " << i;
    EXPECT_EQ(fresh->module(0).mode(), sim::FwMode::update);
    EXPECT_EQ(fresh->module(0).state().busy_reads_left, 3u);
    sim = std::move(fresh);
    EXPECT_EQ(listed_ids(), ids_before);
    EXPECT_EQ(listed().at(0).flags, 0u);

    // A saved state is a scenario of its own.
    auto from_file = sim::Simulator::from_file(path, &error);
    ASSERT_TRUE(from_file) << error;
    EXPECT_EQ(from_file->module(1).state(), module(1).state());
}

TEST_F(SimState, LoadKillsOldHandlesAndKeepsAGoneModuleGone) {
    start_module(R"("faults": {"never_return_after_reset": true})");
    auto h = open_id(V, 0x3008);
    ASSERT_TRUE(set(h, dev_ctrl(1)));
    // Saved while the module is off the bus for good, so the file has to carry that it is gone.
    ASSERT_TRUE(sim->save_state(path, nullptr));
    start_default();
    // A live handle on a present module, so that the load has something to invalidate.
    h = open_id(V, 0x3008);
    ASSERT_NE(h, platform::kInvalidHandle);
    ASSERT_TRUE(sim->load_state(path, nullptr));
    EXPECT_TRUE(get(h, 3, 72).empty());
    EXPECT_TRUE(hid().last_error().not_connected);
    EXPECT_TRUE(listed().empty());
}

TEST_F(SimState, MissingFileChangesNothingCorruptFileIsAnError) {
    // A product other than the usual 0x3008 makes it visible if a load falls back to the default
    // scenario.
    start_module(R"("product": "0x3004")");
    std::string error;
    // A missing file counts as success.
    EXPECT_TRUE(sim->load_state(path, &error));
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{id_text(V, 0x3004)}));

    // Three hex digits make one and a half bytes. The JSON itself is valid, so this reaches the
    // check of the contents, whereas the next text fails in the parser.
    write_file(R"({"devices": [{"product": "0x3001", "flash": {"blocks": [{"offset": 0, "hex": "abc"}]}}]})");
    EXPECT_FALSE(sim->load_state(path, &error));
    EXPECT_EQ(error,
              path.string() + ": devices[0].flash.blocks[0].hex: expected an even number of hex digits");
    write_file("{\"devices\": [{\"product\": ");
    EXPECT_FALSE(sim->load_state(path, &error));
    // Only the start is compared, since the parser's own wording follows it.
    EXPECT_EQ(error.rfind(path.string() + ": not valid JSON: ", 0), 0u) << error;
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{id_text(V, 0x3004)}))
        << "a failed load changes nothing";
}

TEST_F(SimState, SaveReplacesTheFileWhole) {
    start_default();
    write_file("old contents that are longer than nothing");
    std::string error;
    ASSERT_TRUE(sim->save_state(path, &error)) << error;
    // No ".tmp" file may be left beside the state file after a successful save.
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
    auto again = sim::Simulator::from_file(path, &error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->module(0).state(), module(0).state());

    // The parent folder is missing, and saving reports that instead of creating it.
    const auto unwritable = std::filesystem::temp_directory_path() / "kiv-no-such-dir" / "state.json";
    EXPECT_FALSE(sim->save_state(unwritable, &error));
    EXPECT_EQ(error, "cannot write " + unwritable.string() + ": the folder " +
                         unwritable.parent_path().string() + " does not exist");
    // A state file that is a directory is refused, not replaced.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_FALSE(sim->save_state(path, &error));
    EXPECT_EQ(error, "cannot write " + path.string() + ": it is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(path));
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace kiv::test
