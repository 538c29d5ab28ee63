// The simulated bus seen through its HID backend: listing order, foreign and
// inactive interfaces, and the reset that takes a module off the bus and
// brings it back on virtual time.
#include <gtest/gtest.h>

#include <cerrno>

#include "sim_test_support.hpp"

namespace kiv::test {
namespace {

using sim::TraceKind;

// Tests run on the virtual clock, so off-bus times are exact to the millisecond. The handle h is
// opened by each test that needs it and has to be opened again after a reset, because a handle
// from before the reset never works again.
class SimBus : public SimBusTest {
protected:
    // Builds a header report to send back from the one the module holds now. Byte 1 carries the
    // requests and is cleared, so sending the result only stores the mode; a caller that also
    // wants the reset sets 0x08 there. Bit 0 of byte 8 picks the mode the module starts in after
    // its next reset, and the other bits stay as read.
    Bytes header_with_mode(bool update) {
        Bytes r = get(h, 3, 72);
        EXPECT_EQ(r.size(), 72u);
        r[1] = 0;
        r[4 + 4] = static_cast<std::uint8_t>(update ? r[8] | 1 : r[8] & ~1);
        return r;
    }
    // Must directly follow the failed call, since it looks at the backend's last error.
    void expect_not_connected() {
        const auto err = hid().last_error();
        EXPECT_EQ(err.code, ENODEV);
        EXPECT_EQ(err.text, "No such device\r\n");
        EXPECT_TRUE(err.not_connected);
    }
    // Drops the feature report entries, so what is left is the order of the bus events alone.
    std::vector<TraceKind> events() {
        std::vector<TraceKind> out;
        for (const auto& e : sim->trace().entries)
            if (!e.is_report()) out.push_back(e.kind);
        return out;
    }
    platform::hid_handle h = platform::kInvalidHandle;
};

TEST_F(SimBus, ListsInScenarioOrderWithForeignAndInactiveInterfaces) {
    start(R"({"devices": [
        {"type": "foreign", "vendor": "0x046d", "product": "0xc077"},
        {"product": "0x3008"},
        {"type": "foreign", "vendor": 4660, "product": 22136, "interface_flags": 0},
        {"product": "0x3002", "interface_flags": 4}
    ]})");
    const auto all = listed();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(listed_ids(),
              (std::vector<std::string>{"046d:c077", id_text(V, 0x3008), "1234:5678", id_text(V, 0x3002)}));
    EXPECT_EQ(all[2].flags, 0u);
    EXPECT_EQ(all[3].flags, 4u);
    // Foreign devices are not counted as modules, so module(1) is the fourth device listed, not
    // the second.
    EXPECT_EQ(sim->module_count(), 2u);
    EXPECT_EQ(module(1).listed_id().product, 0x3002);

    // Inactive interfaces do not open; a foreign one opens but knows no module report.
    EXPECT_EQ(hid().open(all[2].path), platform::kInvalidHandle);
    EXPECT_EQ(hid().open(all[3].path), platform::kInvalidHandle);
    EXPECT_EQ(hid().open("sim:9"), platform::kInvalidHandle);
    auto foreign = hid().open(all[0].path);
    ASSERT_NE(foreign, platform::kInvalidHandle);
    std::uint16_t v = 0, p = 0;
    ASSERT_TRUE(hid().get_attributes(foreign, v, p));
    EXPECT_EQ(id_text(v, p), "046d:c077");
    EXPECT_TRUE(get(foreign, 3, 72).empty());
    EXPECT_EQ(hid().last_error().code, EPIPE);
    EXPECT_EQ(sim->trace().entries.back().module, sim::kNoModule);
    EXPECT_EQ(sim->open_handles(), 1u) << "failed opens leave nothing open";
    hid().close(foreign);
    EXPECT_EQ(sim->open_handles(), 0u);
    // A closed handle gives EBADF, unlike the ENODEV of an open handle whose module has left the
    // bus.
    EXPECT_FALSE(hid().get_attributes(foreign, v, p));
    EXPECT_EQ(hid().last_error().code, EBADF);
}

TEST_F(SimBus, ResetTakesTheModuleOffTheBusForItsOffBusTime) {
    start_module(R"("reset_off_bus_ms": 500)");
    h = open_id(V, 0x3008);
    ASSERT_NE(h, platform::kInvalidHandle);
    // Moves the clock off zero first, so the trace times below are absolute: off the bus at 1000,
    // back at 1000 + 500 = 1500.
    clock.advance(1000);
    ASSERT_TRUE(set(h, dev_ctrl(1)));

    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(open_id(V, 0x3008), platform::kInvalidHandle);
    EXPECT_TRUE(get(h, 3, 72).empty());
    expect_not_connected();
    std::uint16_t v = 0, p = 0;
    EXPECT_FALSE(hid().get_attributes(h, v, p));
    expect_not_connected();

    // Stops at 1499, one millisecond before the return, to pin the boundary from both sides.
    clock.sleep_ms(499);
    EXPECT_TRUE(listed().empty());
    clock.sleep_ms(1);
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{id_text(V, 0x3008)}));
    EXPECT_TRUE(get(h, 3, 72).empty()) << "an old handle stays dead";
    expect_not_connected();
    auto fresh = open_id(V, 0x3008);
    ASSERT_NE(fresh, platform::kInvalidHandle);
    EXPECT_EQ(ask(fresh, 0x05000000), 0x50u);

    const auto& t = sim->trace();
    auto back = t.of_kind(TraceKind::back_on_bus);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].time_ms, 1500u);
    EXPECT_EQ(id_text(back[0].vendor, back[0].product), id_text(V, 0x3008));
    EXPECT_EQ(t.of_kind(TraceKind::off_bus).at(0).time_ms, 1000u);
    // The listing and the open leave no entry ahead of it: the report that asked for the reset
    // comes first.
    EXPECT_EQ(t.entries.at(0).kind, TraceKind::set_feature);
    EXPECT_EQ(events(), (std::vector<TraceKind>{TraceKind::reset_requested, TraceKind::off_bus,
                                                TraceKind::back_on_bus}));
}

TEST_F(SimBus, ModuleComesBackInTheModeItsHeaderSays) {
    start_module(R"("update_mode_id": {"vendor": "0x093a", "product": "0x8002"})");
    h = open_id(V, 0x3008);
    ASSERT_NE(h, platform::kInvalidHandle);

    // Header says update, reset through request bit 3.
    Bytes r = header_with_mode(true);
    // One report both stores the mode and asks for the reset, so the new mode has to be taken up
    // before the module restarts.
    r[1] = 0x08;
    ASSERT_TRUE(set(h, r));
    EXPECT_TRUE(listed().empty());
    clock.sleep_ms(300);
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"093a:8002"}));
    h = open_id(0x093a, 0x8002);
    ASSERT_NE(h, platform::kInvalidHandle);
    // The same query answers 0x58 in update mode and 0x50 in normal mode, which shows that the
    // code running has changed and not just the listed id.
    EXPECT_EQ(ask(h, 0x05000000), 0x58u);
    EXPECT_EQ(module().mode(), sim::FwMode::update);

    // Header says normal again, reset through device control.
    ASSERT_TRUE(set(h, header_with_mode(false)));
    ASSERT_TRUE(set(h, dev_ctrl(1)));
    clock.sleep_ms(300);
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{id_text(V, 0x3008)}));
    h = open_id(V, 0x3008);
    EXPECT_EQ(ask(h, 0x05000000), 0x50u);
}

TEST_F(SimBus, ResetModuleKeepsItsPlaceInTheListing) {
    start(R"({"devices": [{"product": "0x3008"}, {"product": "0x3002"}]})");
    h = open_id(V, 0x3008);
    ASSERT_TRUE(set(h, dev_ctrl(1)));
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{id_text(V, 0x3002)}));
    clock.sleep_ms(300);
    // The returning module goes back in front of 0x3002 instead of to the end, so the listing
    // keeps scenario order across resets.
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{id_text(V, 0x3008), id_text(V, 0x3002)}));
    EXPECT_EQ(sim->trace().of_kind(TraceKind::off_bus).at(0).module, 0u);
}

}  // namespace
}  // namespace kiv::test
