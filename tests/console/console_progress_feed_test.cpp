// The main window's progress bar as the console's feed gives it to the front
// ends: moved by an update's or a mode switch's progress, busy for any other
// command, hidden once the command has returned.
#include "console/progress_feed.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "fwupdate/update_progress.hpp"
#include "log/progress.hpp"

namespace kiv::console {
namespace {

// Records the states the feed gives to its front end, in order, so the tests can check the whole
// course of the bar and not only where it ends.
class ConsoleProgressFeed : public ::testing::Test {
protected:
    std::vector<ProgressState> seen;
    // The callback writes into seen, so seen must stay declared before feed: it is then built
    // first and destroyed last.
    ProgressFeed feed{[this](const ProgressState& state) { seen.push_back(state); }};
};

// Goes to whatever sink is set at that moment, so the same call tests the feed during a command
// and the earlier sink outside one.
void tick() { report_progress({.kind = ProgressEvent::Kind::tick}); }

TEST_F(ConsoleProgressFeed, AModeSwitchCreepsTowardsTheEndWithoutReachingIt) {
    for (const auto& [button, step] : {std::pair{"Button10", "Switching to update mode"},
                                       std::pair{"Button9", "Switching to normal mode"}}) {
        seen.clear();
        feed.run(button, [&] {
            for (int i = 0; i < 500; ++i) tick();
            // An update's chunks are not the switch's: they leave the bar alone.
            report_progress({.kind = ProgressEvent::Kind::chunk, .done = 1, .total = 2});
        });
        // 1 start + 500 ticks + 1 end = 502. A chunk that moved the bar would make it 503.
        ASSERT_EQ(seen.size(), 502u) << button << ": the start, each tick, the end";
        EXPECT_TRUE(seen.front().shown && !seen.front().busy) << button;
        EXPECT_EQ(seen.front().percent, 0) << button;
        EXPECT_EQ(seen.front().step, step) << button;
        // The final state is the hiding one, so the last visible state is the one before it, here
        // index 500.
        const ProgressState& last = seen[seen.size() - 2];
        EXPECT_EQ(last.step, step) << button;
        // The range leaves out the hiding state. Equal neighbours pass, so the bar may stand still
        // but must not go back.
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end() - 1, [](const auto& a, const auto& b) {
            return a.percent < b.percent;
        })) << button;
        EXPECT_GT(last.percent, 50) << button;
        EXPECT_LT(last.percent, 95) << button;
        EXPECT_FALSE(seen.back().shown) << button << ": hidden once the command returned";
    }
}

TEST_F(ConsoleProgressFeed, AnUpdateMovesWithItsChunksAndNamesItsStep) {
    EXPECT_TRUE(ProgressFeed::follows("Button8"));
    EXPECT_TRUE(ProgressFeed::follows("Button15"));
    feed.run("Button8", [] {
        report_update_step(UpdateStep::write_code);
        for (std::uint32_t n = 1; n <= 10; ++n)
            report_progress({.kind = ProgressEvent::Kind::chunk, .done = n, .total = 10});
    });
    // With four states or more, seen[1] and the last visible state are different entries, so the
    // comparison of their percents below means something.
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen.front().percent, 0);
    EXPECT_EQ(seen.front().step, "") << "an update names its steps as they come";
    const ProgressState& last = seen[seen.size() - 2];
    EXPECT_GT(last.percent, seen[1].percent);
    EXPECT_FALSE(last.step.empty());
    EXPECT_FALSE(last.busy);
    EXPECT_FALSE(seen.back().shown);
}

TEST_F(ConsoleProgressFeed, AnyOtherCommandShowsItBusyWithItsCaptionAndTakesNoEvents) {
    EXPECT_FALSE(ProgressFeed::follows("btn_rst"));
    int earlier_events = 0;
    const ProgressSink outer = set_progress_sink([&](const ProgressEvent&) { ++earlier_events; });
    feed.run("btn_ver_info", [] { tick(); });
    // Put back before the ASSERT below, which leaves the test when it fails: the sink refers to a
    // local counter.
    set_progress_sink(outer);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].shown);
    EXPECT_TRUE(seen[0].busy);
    EXPECT_EQ(seen[0].step, "Version InFo");
    EXPECT_FALSE(seen[1].shown);
    // The tick inside the command went to the sink set before it and added no third state to the
    // bar.
    EXPECT_EQ(earlier_events, 1);
}

TEST_F(ConsoleProgressFeed, PutsTheEarlierSinkBackAndHidesTheBarEvenWhenTheCommandThrows) {
    int earlier_events = 0;
    const ProgressSink outer = set_progress_sink([&](const ProgressEvent&) { ++earlier_events; });
    EXPECT_THROW(feed.run("Button9",
                          [] {
                              tick();
                              throw std::runtime_error("the module went away");
                          }),
                 std::runtime_error);
    ASSERT_FALSE(seen.empty());
    EXPECT_FALSE(seen.back().shown);
    const std::size_t bar_updates = seen.size();
    tick();
    // One tick came from inside the command before it threw, the other from the call just above.
    EXPECT_EQ(earlier_events, 2) << "passed on during the command, and the only sink after it";
    EXPECT_EQ(seen.size(), bar_updates) << "the bar no longer follows";
    set_progress_sink(outer);
}

}  // namespace
}  // namespace kiv::console
