// The main window's progress bar, fed by the progress events of a firmware
// update or a mode switch while their buttons' commands run.
#include "progress_feed.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "form1_window.hpp"
#include "fwupdate/update_progress.hpp"
#include "log/progress.hpp"

namespace kiv::gui {
namespace {

// Hands `ProgressFeed::run` a lambda in place of a button's command. The lambda reports events
// through the installed progress sink and reads the bar between them, since the bar is hidden
// again when `run` returns; the collected values are judged afterwards. The tests check that the
// bar never goes back, stays within its range and leaves other listeners their events.
class ProgressFeedTest : public ::testing::Test {
protected:
    struct Seen {
        int value;
        std::string text;
    };
    Seen seen() {
        const QProgressBar& bar = window.progress_bar();
        return {bar.value(), bar.text().toStdString()};
    }
    // `isVisibleTo` looks at the bar's own state. `isVisible()` would be false here whatever the
    // feed did, because the fixture never shows the window.
    bool bar_shown() { return window.progress_bar().isVisibleTo(&window); }

    // Must stay above `feed`: members are constructed in order of declaration, and the feed is
    // built on this window.
    Form1Window window{true, [](std::string_view) {}};
    ProgressFeed feed{window};
};

void tick() { report_progress({.kind = ProgressEvent::Kind::tick}); }

TEST_F(ProgressFeedTest, AnUpdateMovesTheBarChunkByChunkAndHidesItWhenTheCommandEnds) {
    EXPECT_TRUE(ProgressFeed::follows("Button8"));
    EXPECT_FALSE(bar_shown());
    std::vector<Seen> during_write;
    Seen after_switch{}, at_end{};
    bool shown_at_start = false;
    feed.run("Button8", [&] {
        shown_at_start = bar_shown();
        report_update_step(UpdateStep::check_type);
        report_update_step(UpdateStep::prepare);
        report_update_step(UpdateStep::switch_to_update);
        for (int i = 0; i < 20; ++i) tick();
        after_switch = seen();
        report_update_step(UpdateStep::write_code);
        for (std::uint32_t n = 1; n <= 65; ++n) {
            report_progress({.kind = ProgressEvent::Kind::chunk, .done = n, .total = 65});
            during_write.push_back(seen());
        }
        report_update_step(UpdateStep::code_written);
        report_update_step(UpdateStep::switch_to_normal);
        for (int i = 0; i < 20; ++i) tick();
        at_end = seen();
    });
    EXPECT_TRUE(shown_at_start);
    EXPECT_FALSE(bar_shown()) << "hidden once the command has returned";

    // Never backwards, and several steps between the first and the last chunk.
    int last = after_switch.value, steps = 0;
    // Counts rises, not chunks, because several of the 65 chunks may share one whole-number value.
    // Starting from 10, the values 10, 10, 12 give one step.
    for (const Seen& s : during_write) {
        EXPECT_GE(s.value, last);
        steps += s.value > last;
        last = s.value;
    }
    EXPECT_GE(steps, 5) << "the code write moves the bar chunk by chunk";
    EXPECT_GT(after_switch.value, 0);
    EXPECT_GT(at_end.value, during_write.back().value);
    EXPECT_LE(at_end.value, 100);
    // The bar names what the module is going through.
    EXPECT_NE(during_write.back().text, after_switch.text);
    EXPECT_NE(during_write.back().text.find('%'), std::string::npos) << during_write.back().text;
    // A bare percentage has at most four characters ("100%"), so more than five means that the
    // text also says something else.
    EXPECT_GT(during_write.back().text.size(), 5u) << during_write.back().text;
}

TEST_F(ProgressFeedTest, AModeSwitchCreepsTowardsTheEndWithoutReachingIt) {
    struct Case {
        const char* button;
        const char* step;
    };
    // Both buttons use the same feed, so the second pass also shows that a new run starts again
    // from 0.
    for (const auto& c :
         {Case{"Button10", "Switching to update mode"}, Case{"Button9", "Switching to normal mode"}}) {
        std::vector<int> values;
        Seen first{};
        feed.run(c.button, [&] {
            first = seen();
            for (int i = 0; i < 500; ++i) {
                tick();
                values.push_back(seen().value);
            }
            // Update steps are not the switch's: they leave the bar alone.
            report_progress({.kind = ProgressEvent::Kind::chunk, .done = 1, .total = 2});
            // Becomes `values.back()`, so the order and range checks below also cover what the
            // chunk did to the bar.
            values.push_back(seen().value);
        });
        EXPECT_EQ(first.value, 0) << c.button;
        EXPECT_NE(first.text.find(c.step), std::string::npos) << c.button << ": " << first.text;
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << c.button;
        EXPECT_GT(values.back(), 50) << c.button;
        EXPECT_LT(values.back(), 95) << c.button;
        EXPECT_FALSE(bar_shown()) << c.button;
    }
}

TEST_F(ProgressFeedTest, OtherCommandsAreNotFollowedAndTheEarlierSinkStillGetsEveryEvent) {
    EXPECT_FALSE(ProgressFeed::follows("Button1"));
    int before = 0;
    const ProgressSink earlier = set_progress_sink([&](const ProgressEvent&) { ++before; });
    feed.run("Button9", [] {
        tick();
        tick();
    });
    tick();
    // Two ticks inside the run and one after it make 3. A feed that kept the events to itself
    // would leave 1.
    EXPECT_EQ(before, 3) << "the feed passes events on and puts the earlier sink back";
    // The counting sink refers to the local `before`, so it must be replaced before the test
    // returns.
    set_progress_sink(earlier);
}

}  // namespace
}  // namespace kiv::gui

int main(int argc, char** argv) {
    // Without a display, as the tests run.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt picks its platform while this object is constructed, so the variable has to be set by
    // now. The object must also exist before a fixture creates its widgets.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
