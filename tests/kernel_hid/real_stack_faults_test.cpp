// What only a real HID stack does to the programs: a module that leaves the
// bus at once on a reset request, one that comes back at a new hidraw node
// while the program still holds the old one, one unplugged in the middle of
// a write, answers cut short and requests refused. Each ends as it must: the
// work done, or a clean failure that says what to do next, soon, and never
// another exchange on a node that is gone.
#include <gtest/gtest.h>

#include <string>

#include "full_image_file.hpp"
#include "real_stack_fixture.hpp"
#include "sim/trace.hpp"

namespace kiv {
namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class RealStackFaults : public test::RealStackTest {};

// A module that leaves before its answer to the reset request reaches the
// program (the request fails with EIO, the header fallback finds the node
// gone) has reset all the same: the program waits for it to come back.
TEST_F(RealStackFaults, AResetWhoseModuleLeavesAtOnceSucceeds) {
    uhid::BridgeOptions at_once;
    at_once.leaving = uhid::Leaving::before_answer;
    serve(R"({"devices": [{"product": "0x3008", "update_mode_id": {"product": "0x3014"}},
                          {"product": "0x3009", "place": "older-1"},
                          {"product": "0x3002", "place": "other-1",
                           "faults": {"return_as": {"vendor": "0x1209", "product": "0x3004"}}}]})",
          at_once);
    struct Case {
        const char* args;
        const char* line;
    } cases[] = {
        {"--device sim-1 reset", "Touch Stat: Enable\n"},
        {"--device sim-1 mode update", "Switch the kiv to Update mode.\n"},
        {"--device sim-1 mode normal", "Switch the kiv to Normal mode.\n"},
        // The older switch resets through the header's reset request.
        {"--device older-1 mode update", "Switch the kiv to Update mode.\n"},
        {"--device older-1 mode normal", "Switch the kiv to Normal mode.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const auto r = kivtool(std::string("-v ") + c.args, 60);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(has(r.out, c.line)) << r.out;
        EXPECT_TRUE(has(r.err, "The module left the bus on the reset request.")) << r.err;
        EXPECT_LT(r.seconds, 20.0) << "no wait on a node that is gone";
        EXPECT_FALSE(has(r.err, "Retry[")) << r.err;
    }
    // Back under another product, at another node: found at its place.
    const auto back = kivtool("-v --device other-1 reset --pid 3002", 60);
    EXPECT_EQ(back.status, 0) << back.out << back.err;
    EXPECT_TRUE(has(back.err, " -> Open new device: 1209:3004 ...")) << back.err;
    EXPECT_LT(back.seconds, 20.0);
}

// Its answer delivered, the module leaves right after it: the kernel may
// still lose the answer. Every reset must succeed, whichever way it goes.
TEST_F(RealStackFaults, ResetsOfAModuleThatLeavesRightAfterAnsweringSucceed) {
    uhid::BridgeOptions right_after;
    right_after.leaving = uhid::Leaving::right_after_answer;
    serve(R"({"devices": [{"product": "0x3008"}]})", right_after);
    for (int i = 0; i < 5; ++i) {
        const auto r = kivtool("reset", 60);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out, "Touch Stat: Enable\n");
        EXPECT_LT(r.seconds, 20.0);
    }
}

// A scenario whose module restarts right after its first answer "image not
// ready", while the program waits before it asks again: the next request
// meets a dead node. `for_good`: it does not come back.
std::string restart_while_the_program_waits(bool for_good) {
    return std::string(R"({"devices": [{"product": "0x3008", "camera_image": {"not_ready_answers": 1},
        "faults": {"drop_off_bus_at": {"report": 6, "count": 3, "answered": true, "for_good": )") +
           (for_good ? "true" : "false") + R"(}}},
        {"product": "0x3008", "place": "bystander"}]})";
}

const uhid::ServedInterface* at_place(const std::vector<uhid::ServedInterface>& served,
                                      const std::string& place) {
    for (const auto& itf : served)
        if (itf.place == place) return &itf;
    return nullptr;
}

// The module is back a moment later under a new node while the old one is
// still held: the read goes on there (and, the capture lost with the
// restart, times out waiting for the image) as on --sim.
TEST_F(RealStackFaults, AModuleBackAtANewNodeWhileTheOldOneIsHeld) {
    for (const bool places : {true, false}) {
        SCOPED_TRACE(places ? "with places" : "without places");
        uhid::BridgeOptions options;
        options.places = places;
        serve(restart_while_the_program_waits(false), options);
        const auto before = modules->served();
        const auto [real, simulated] = on_both("-v raw-image", 60);
        EXPECT_TRUE(has(real.err, "HidD_GetFeature() Error:[19]No such device")) << real.err;
        EXPECT_TRUE(has(real.err, "Retry[0] ...\nWait the image ready timeout.")) << real.err;
        EXPECT_EQ(real.status, simulated.status);
        EXPECT_EQ(real.out, simulated.out);
        const auto after = modules->served();
        const auto* module_before = at_place(before, "sim-1");
        const auto* module_after = at_place(after, "sim-1");
        ASSERT_TRUE(module_before && module_after);
        EXPECT_NE(module_after->hidraw_node, module_before->hidraw_node) << "a new node";
        ASSERT_TRUE(at_place(after, "bystander"));
        EXPECT_EQ(at_place(after, "bystander")->hidraw_node, at_place(before, "bystander")->hidraw_node);
        modules->stop();
        // The read went on with the module at its new node, never with the other one.
        const auto reports = modules->simulator().trace().reports(6);
        for (const auto& e : reports) EXPECT_EQ(e.module, 0u);
        EXPECT_GT(reports.size(), 10u) << "asked again after the restart";
        std::filesystem::remove(twin.path() / "state.json");
        modules.reset();
    }
}

// Unplugged during the code write, for good: the request in flight fails and
// the update ends at once, saying where the module was left.
TEST_F(RealStackFaults, AnUnplugDuringAFirmwareUpdateFailsCleanlyAndAtOnce) {
    serve(R"({"devices": [{"product": "0x3008",
               "faults": {"drop_off_bus_at": {"report": 4, "count": 5, "for_good": true}}}]})");
    test::write_full_image(dir, "image.bin", 0x3008, "2.5.0101.3");
    const auto r = kivtool("--record traffic.jsonl fw-update normal image.bin", 60);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out, "Fail to update kiv firmware.\n");
    EXPECT_TRUE(has(r.err, "kivtool: The update failed while writing the normal code.\n")) << r.err;
    EXPECT_TRUE(has(r.err, "\nNext: `kivtool list` to find it")) << r.err;
    EXPECT_LT(r.seconds, 20.0);
    // After the failed exchange the module was asked once where it was left,
    // and nothing more went to its node.
    const std::string traffic = test::read_text_file(dir.path() / "traffic.jsonl");
    const auto failed = traffic.find("\"ok\":false");
    ASSERT_NE(failed, std::string::npos) << traffic.substr(0, 2000);
    std::size_t exchanges_after = 0;
    for (const char* call : {"\"call\":\"set\"", "\"call\":\"get\""})
        for (auto at = traffic.find(call, failed); at != std::string::npos; at = traffic.find(call, at + 1))
            ++exchanges_after;
    EXPECT_LE(exchanges_after, 1u) << traffic.substr(failed);
}

// Unplugged during a calibration write: the failure names the backup that
// puts the module's record back.
TEST_F(RealStackFaults, AnUnplugDuringACalibrationSetNamesTheBackup) {
    serve(R"({"devices": [{"product": "0x3008",
               "faults": {"drop_off_bus_at": {"report": 4, "count": 26, "for_good": true}}}]})");
    // The Get's reads count: the 26th exchange of report 4 is in the Set's write.
    ASSERT_EQ(kivtool("cali get").status, 0);
    const auto r = kivtool("cali set --backup saved.bin", 60);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "Fail to set calibrated data.")) << r.out;
    const std::string saved = (dir.path() / "saved.bin").string();
    EXPECT_TRUE(
        has(r.err, saved + " holds it as it was; restore it with:\n  kivtool cali set --raw " + saved))
        << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "saved.bin"));
    EXPECT_LT(r.seconds, 20.0);
}

// Stopped while it waits for a module that answered "gone": the wait ends at
// once, and the node that is gone was never asked again meanwhile.
TEST_F(RealStackFaults, AStopWhileWaitingForAGoneModuleEndsAtOnce) {
    serve(restart_while_the_program_waits(true));
    const auto r = test::run_and_signal(dir, test::kivtool_program(), "-v --record traffic.jsonl raw-image",
                                        "Retry[1]", "INT", 1, 60);
    EXPECT_EQ(r.status, 130) << r.out << r.err;
    EXPECT_TRUE(has(r.err, "Stopped: the wait for the device was ended on request.")) << r.err;
    EXPECT_LT(r.seconds, 20.0);
    const std::string traffic = test::read_text_file(dir.path() / "traffic.jsonl");
    const auto gone = traffic.find("\"not_connected\":true");
    ASSERT_NE(gone, std::string::npos);
    EXPECT_EQ(traffic.find("\"call\":\"get\"", gone), std::string::npos) << traffic.substr(gone);
    EXPECT_EQ(traffic.find("\"call\":\"set\"", gone), std::string::npos) << traffic.substr(gone);
}

// An answer cut short is a failed read, as on --sim; a refused report fails
// the command (the kernel says EIO where the simulator says EPIPE).
TEST_F(RealStackFaults, AShortAnswerAndARefusedReportFailCleanly) {
    serve(R"({"devices": [{"product": "0x3008",
               "faults": {"short_read_at": {"report": 3, "count": 1, "length": 10},
                          "reject": [{"report": 7, "direction": "get"}]}}]})");
    const auto [cut, cut_on_sim] = on_both("-v header");
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.out, cut_on_sim.out);
    EXPECT_TRUE(has(cut.err, "(short read: 10 of 72 bytes)")) << cut.err;
    const auto [refused, refused_on_sim] = on_both("-v i2c-test");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, refused_on_sim.out);
    EXPECT_TRUE(has(refused.err, "HidD_GetFeature() Error:[5]")) << refused.err;
    // Nothing else is spoiled: the next command works.
    EXPECT_EQ(kivtool("version").status, 0);
}

}  // namespace
}  // namespace kiv
