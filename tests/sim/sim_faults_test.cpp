// The simulated module's fault knobs, each seen from the HID backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "sim_test_support.hpp"

namespace kiv::test {
namespace {

using sim::TraceKind;

// Puts one simulated module with a chosen fault on the bus, exchanges feature reports with it, and
// compares what the host sees (result, last error, listing) with the module's state and the trace.
// The tests share the handle `h`, which a helper or the test itself sets before the first
// exchange. Time is the simulated clock, so a module that left the bus returns only when the test
// moves that clock on. Exchange counts matter: an extra read or write can use up a fault too
// early.
class SimFaults : public SimBusTest {
protected:
    // `faults` is the inside of a JSON object without its outer braces. The assertion at the end
    // leaves only this helper, so a caller that must not go on with an invalid handle has to check
    // HasFatalFailure itself.
    void open_module(const std::string& faults) {
        start_module(R"("faults": {)" + faults + "}");
        h = open_id(V, 0x3008);
        ASSERT_NE(h, platform::kInvalidHandle);
    }
    // Bit 0 of byte 1 in the header report (3) is the busy flag. Asking is itself a header read,
    // so under "busy_reads_after_write" each call uses up one of the busy answers.
    bool busy() {
        Bytes r = get(h, 3, 72);
        EXPECT_EQ(r.size(), 72u);
        return !r.empty() && (r[1] & 1) != 0;
    }
    // Starts from the header the module holds, so that writing it back changes nothing else. Byte
    // 1 is cleared because on a write it carries requests, such as 0x08 for a reset.
    Bytes plain_header_write() {
        Bytes r = get(h, 3, 72);
        r[1] = 0;
        return r;
    }
    platform::hid_handle h = platform::kInvalidHandle;
};

TEST_F(SimFaults, RejectsAReportInTheGivenDirection) {
    struct Case {
        const char* direction;
        bool set_ok;
        bool get_ok;
    };
    for (auto c : {Case{"set", false, true}, Case{"get", true, false}, Case{"both", false, false}}) {
        open_module(std::string(R"("reject": [{"report": 10, "direction": ")") + c.direction + R"("}])");
        EXPECT_EQ(set(h, dev_ctrl(0x05000000)), c.set_ok) << c.direction;
        EXPECT_EQ(!get(h, 10, 64).empty(), c.get_ok) << c.direction;
        // In the "set" and "get" cases one of the two exchanges succeeds, and for "set" it is the
        // later one: a success does not wipe the error of the failure before it.
        const auto err = hid().last_error();
        EXPECT_EQ(err.code, EPIPE);
        EXPECT_FALSE(err.not_connected);
        EXPECT_FALSE(get(h, 3, 72).empty()) << "other reports still pass";
    }
    // A rejected reset request does not reset.
    open_module(R"("reject": [{"report": 10}])");
    // Without a "direction" key the rejection covers sets too.
    EXPECT_FALSE(set(h, dev_ctrl(1)));
    EXPECT_EQ(listed().size(), 1u);
}

TEST_F(SimFaults, NotConnectedForTheNextExchanges) {
    open_module(R"("not_connected_exchanges": 3)");
    // The knob counts exchanges of any report in either direction: this set, the get of report 10
    // and the get of report 3 use up the three. The counter therefore stands at 1 after the
    // second, and the ask further down is the first to get through.
    EXPECT_FALSE(set(h, dev_ctrl(0x05000000)));
    EXPECT_TRUE(hid().last_error().not_connected);
    EXPECT_EQ(hid().last_error().code, ENODEV);
    EXPECT_TRUE(get(h, 10, 64).empty());
    EXPECT_EQ(module().state().faults.not_connected_exchanges, 1u) << "the counter is module state";
    EXPECT_TRUE(get(h, 3, 72).empty());
    EXPECT_EQ(listed().size(), 1u) << "still listed all along";
    EXPECT_EQ(ask(h, 0x05000000), 0x50u);
    const auto reports = sim->trace().of_kind(TraceKind::set_feature);
    // Failed exchanges are traced as well: entry 0 is the set that failed, entry 1 the one sent by
    // ask().
    EXPECT_FALSE(reports.at(0).ok);
    EXPECT_EQ(reports.at(0).error, ENODEV);
    EXPECT_TRUE(reports.at(1).ok);
}

TEST_F(SimFaults, ShortReadAnswersFewerBytesThanAsked) {
    open_module(R"("short_read_at": {"report": 3, "count": 2, "length": 10})");
    if (HasFatalFailure()) return;
    EXPECT_EQ(get(h, 3, 72).size(), 72u);
    // The 0xAA filling shows which bytes the cut read left alone; byte 0 has to name the report
    // wanted.
    Bytes r(72, 0xAA);
    r[0] = 3;
    EXPECT_FALSE(hid().get_feature(h, r.data(), r.size()));
    const auto err = hid().last_error();
    EXPECT_EQ(err.code, EIO);
    EXPECT_EQ(err.text, "Input/output error (short read: 10 of 72 bytes)\r\n");
    EXPECT_FALSE(err.not_connected);
    // The module's first bytes arrived; the rest of the buffer is as the host left it.
    const Bytes whole = get(h, 3, 72);
    EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + 10, r.begin()));
    EXPECT_TRUE(std::all_of(r.begin() + 10, r.end(), [](std::uint8_t b) { return b == 0xAA; }));
    // Three reads of report 3 have been made by now, yet the count stays at 2: once the fault has
    // struck it stops counting, which is why the third read was whole.
    EXPECT_EQ(module().state().faults.short_read_at.seen, 2u) << "the count is module state";
    const auto gets = sim->trace().of_kind(TraceKind::get_feature);
    EXPECT_EQ(gets.at(1).error, EIO);
    // Sets are not counted, and other reports are not cut.
    EXPECT_EQ(ask(h, 0x05000000), 0x50u);
}

// Lost unanswered, or answered first: either way the module restarts off the
// bus, and a handle from before never works again.
TEST_F(SimFaults, DropsOffTheBusAtAnExchange) {
    for (const bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "answered" : "unanswered");
        open_module(std::string(R"("drop_off_bus_at": {"report": 10, "count": 3, "answered": )") +
                    (answered ? "true" : "false") + "}");
        EXPECT_EQ(ask(h, 0x05000000), 0x50u);  // exchanges 1 (set) and 2 (get) of report 10
        EXPECT_EQ(listed().size(), 1u) << "the first exchange is no drop";
        // The third exchange of report 10, so the one that triggers the drop. The set succeeds
        // only if the module answers before it leaves.
        EXPECT_EQ(set(h, dev_ctrl(0x05000000)), answered);
        EXPECT_TRUE(listed().empty()) << "off the bus right after the exchange";
        EXPECT_TRUE(get(h, 10, 64).empty());
        EXPECT_TRUE(hid().last_error().not_connected);
        clock.advance(300);
        ASSERT_EQ(listed().size(), 1u) << "back after its usual time";
        const auto handle_from_before = h;
        h = open_id(V, 0x3008);
        EXPECT_EQ(ask(h, 0x05000000), 0x50u);
        EXPECT_TRUE(get(handle_from_before, 10, 64).empty());
        // Still 3 although the ask after the return exchanged report 10 twice more, so the drop
        // happens once and the module's restart does not rearm it.
        EXPECT_EQ(module().state().faults.drop_off_bus_at.seen, 3u);
    }
}

TEST_F(SimFaults, StaysOnTheBusWhenReset) {
    open_module(R"("stay_on_bus_on_reset": true)");
    Bytes r = plain_header_write();
    r[4 + 4] |= 1;  // update mode at the next restart
    r[1] = 0x08;    // reset request
    ASSERT_TRUE(set(h, r));
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{id_text(V, 0x3008)}));
    // 0x58 in place of the 0x50 of normal mode proves that the restart took place and honoured the
    // update bit, though the listing shows no change.
    EXPECT_EQ(ask(h, 0x05000000), 0x58u) << "restarted in place, the old handle still works";
    EXPECT_TRUE(sim->trace().of_kind(TraceKind::off_bus).empty());
    EXPECT_EQ(sim->trace().of_kind(TraceKind::restarted_in_place).size(), 1u);
}

TEST_F(SimFaults, NeverComesBackAfterReset) {
    open_module(R"("never_return_after_reset": true)");
    ASSERT_TRUE(set(h, dev_ctrl(1)));
    // Ten minutes of simulated time, against the 300 ms after which the other tests find their
    // module back.
    clock.sleep_ms(10u * 60u * 1000u);
    EXPECT_TRUE(listed().empty());
    EXPECT_TRUE(module().state().gone);
    EXPECT_TRUE(sim->trace().of_kind(TraceKind::back_on_bus).empty());
}

TEST_F(SimFaults, ComesBackUnderAnotherIdentifier) {
    open_module(R"("return_as": {"vendor": "0x093A", "product": "0x8002"})");
    ASSERT_TRUE(set(h, dev_ctrl(1)));
    clock.sleep_ms(300);
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"093a:8002"}));
    auto fresh = open_id(0x093A, 0x8002);
    ASSERT_NE(fresh, platform::kInvalidHandle);
    std::uint16_t v = 0, p = 0;
    ASSERT_TRUE(hid().get_attributes(fresh, v, p));
    EXPECT_EQ(id_text(v, p), "093a:8002");
    EXPECT_EQ(ask(fresh, 0x05000000), 0x50u);
}

// The answer to a request that restarts the module is lost as it leaves: the
// set fails with EIO (not "not connected"), the handle is dead from then on,
// and the module comes back as after any reset, here as a new device without
// a place, the way a system lists one that sits at no USB port.
TEST_F(SimFaults, ResetAnswerLostAsTheModuleLeaves) {
    struct Case {
        const char* name;
        const char* mode;
        Bytes request;
    };
    Bytes handover = report(33, 24);
    handover[3] = 1;
    // Offsets and sizes are little-endian: bytes 16 to 19 read 00 40 02 00, which is 0x00024000,
    // and bytes 20 to 23 read 00 80 00 00, which is 0x8000.
    handover[16 + 2] = 0x02;  // update code at 0x24000, 0x8000 bytes
    handover[16 + 1] = 0x40;
    handover[20 + 1] = 0x80;
    const Case cases[] = {
        {"device-control reset", "normal", dev_ctrl(1)},
        {"header reset request", "normal", {}},
        {"flash builder hand-over", "flash_builder", handover},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls start() directly because the new path and the unknown places are settings of the
        // whole bus, written beside "devices" and not inside a module's faults.
        start(std::string(R"({"new_path_on_return": true, "places_unknown": true, "devices": [{"mode": ")") +
              c.mode + R"(", "faults": {"reset_answer_lost": true}}]})");
        h = open_id(V, 0x3008);
        ASSERT_NE(h, platform::kInvalidHandle);
        EXPECT_EQ(listed().at(0).place, "");
        // Other sets are answered as ever.
        EXPECT_EQ(ask(h, 0x05000000), static_cast<std::uint32_t>(module().mode()));
        Bytes request = c.request;
        // An empty request stands for the header reset, which can be built only now, from the
        // header of the module just opened.
        if (request.empty()) {
            request = plain_header_write();
            request[1] = 0x08;
        }
        EXPECT_FALSE(set(h, request));
        EXPECT_EQ(hid().last_error().code, EIO);
        EXPECT_EQ(hid().last_error().text, "Input/output error\r\n");
        EXPECT_FALSE(hid().last_error().not_connected);
        // The departure is traced during the failing set itself. This has to be checked before the
        // next exchange, which may add entries of its own.
        EXPECT_EQ(sim->trace().entries.back().kind, TraceKind::off_bus) << sim->trace().to_text();
        EXPECT_TRUE(get(h, 3, 72).empty());
        EXPECT_TRUE(hid().last_error().not_connected);
        EXPECT_TRUE(listed().empty());
        clock.sleep_ms(300);
        const auto back = listed();
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].path, "sim:1");
        EXPECT_EQ(back[0].place, "");
        EXPECT_TRUE(get(h, 3, 72).empty()) << "the old handle stays dead";
        const auto fresh = hid().open(back[0].path);
        EXPECT_FALSE(get(fresh, 3, 72).empty());
    }
}

TEST_F(SimFaults, OpenedElsewhereIsListedButDoesNotOpen) {
    // open_module() would fail here, as it insists on a valid handle.
    start_module(R"("faults": {"opened_elsewhere": true})");
    EXPECT_EQ(listed().size(), 1u);
    EXPECT_EQ(open_id(V, 0x3008), platform::kInvalidHandle);
    EXPECT_EQ(hid().last_error().code, EBUSY);
    EXPECT_FALSE(hid().last_error().not_connected);
}

TEST_F(SimFaults, BusyForSomeHeaderReadsAfterEachWrite) {
    open_module(R"("busy_reads_after_write": 2)");
    EXPECT_FALSE(busy()) << "nothing written yet";
    // The second round shows that a write arms the counter again. The header read inside
    // plain_header_write() comes before the write, so it uses up none of the two busy answers.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(set(h, plain_header_write()));
        EXPECT_TRUE(busy());
        EXPECT_TRUE(busy());
        EXPECT_FALSE(busy()) << "round " << round;
    }
}

TEST_F(SimFaults, AlwaysBusy) {
    open_module(R"("always_busy": true)");
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(busy());
    // 0x35 is the busy bit 0x01 together with 0x34, so the fault adds its bit without clearing the
    // rest.
    EXPECT_EQ(get(h, 3, 72).at(1), 0x35) << "busy beside the other status bits";
}

}  // namespace
}  // namespace kiv::test
