// The update's progress, read from the messages a real update logs.
#include <gtest/gtest.h>

#include <algorithm>

#include "fw_update_fixture.hpp"
#include "fwupdate/flash_layout.hpp"
#include "fwupdate/normal_update.hpp"
#include "fwupdate/update_progress.hpp"
#include "platform/debug_output.hpp"

namespace kiv {
namespace {

// Runs real updates under an observer and checks the order of the steps and the fractions shown.
// The helpers work on the recorded list, so an update is run once and examined afterwards.
class UpdateProgressTest : public test::FwUpdateTest {
protected:
    // Feeds every message of the update to a progress observer and records what it showed.
    struct Shown {
        double fraction;
        std::string step;
    };
    // Records an entry for each message that feed() reports as a change, then one more after
    // finish(), so the list is never empty and its last entry is the final state.
    template <typename Run>
    std::vector<Shown> watch(Run run) {
        std::vector<Shown> shown;
        UpdateProgress progress;
        const platform::DebugSink previous = platform::debug_sink();
        platform::set_debug_sink([&](std::string_view m) {
            // The earlier sink still gets every message first, so whatever listened before the
            // update goes on listening during it.
            if (previous) previous(m);
            if (progress.feed(m)) shown.push_back({progress.fraction(), progress.step()});
        });
        const bool ok = run();
        progress.finish(ok);
        shown.push_back({progress.fraction(), progress.step()});
        // The lambda refers to locals of this function, so it must be uninstalled before they go
        // out of scope.
        platform::set_debug_sink(previous);
        return shown;
    }
    // Drops only adjacent repeats. A step that returns later is listed again, as the wait for the
    // restart is in a normal update.
    static std::vector<std::string> steps(const std::vector<Shown>& shown) {
        std::vector<std::string> out;
        for (const auto& s : shown)
            if (out.empty() || out.back() != s.step) out.push_back(s.step);
        return out;
    }
    // Compares neighbours and lets equal fractions pass, since a new step may begin where the last
    // one ended.
    static void expect_never_backwards(const std::vector<Shown>& shown) {
        for (std::size_t i = 1; i < shown.size(); ++i)
            EXPECT_GE(shown[i].fraction, shown[i - 1].fraction) << shown[i].step;
    }
};

TEST_F(UpdateProgressTest, NormalUpdateGoesThroughItsStepsToTheEnd) {
    start();
    auto image = load(parts());
    const auto shown = watch([&] { return update_type_normal(handle, vid, pid, *image); });
    expect_never_backwards(shown);
    EXPECT_EQ(steps(shown),
              (std::vector<std::string>{"Checking the firmware mode", "Preparing the update",
                                        "Switching to update mode", "Waiting for the module to restart",
                                        "Writing the normal code", "Normal code verified", "Switching to normal mode",
                                        "Waiting for the module to restart", "Done"}));
    EXPECT_EQ(shown.back().fraction, 1.0);
}

TEST_F(UpdateProgressTest, FlashLayoutUpdateSharesTheBarBetweenItsStages) {
    put_flash_builder(test::ib::build_flash_builder_file(builder_parts()));
    start();
    auto image = load(parts());
    const auto shown = watch([&] { return update_type_flash_layout(handle, vid, pid, *image); });
    expect_never_backwards(shown);
    // Finds the first entry of a step. A step that was never shown fails the test, and -1.0 lies
    // outside the range of the bar.
    auto at = [&](const std::string& step) {
        for (const auto& s : shown)
            if (s.step == step) return s.fraction;
        ADD_FAILURE() << "never shown: " << step;
        return -1.0;
    };
    // The code write occurs twice, and at() returns the earlier one. The stages meet at 0.4 and
    // 0.6: flash builder, flash layout, then the image's own code.
    EXPECT_LT(at("Writing the normal code"), 0.4);  // the flash builder's
    EXPECT_DOUBLE_EQ(at("Writing the flash layout: Header"), 0.4);
    EXPECT_GT(at("Writing the flash layout: Boot Loader"), at("Writing the flash layout: Update Code"));
    EXPECT_DOUBLE_EQ(at("Flash layout verified"), 0.6);
    EXPECT_EQ(shown.back().step, "Done");
    // The image's own code comes last, in the last stage's share.
    const auto last_write = std::find_if(shown.rbegin(), shown.rend(),
                                         [](const Shown& s) { return s.step == "Writing the normal code"; });
    ASSERT_NE(last_write, shown.rend());
    EXPECT_GT(last_write->fraction, 0.6);
}

TEST_F(UpdateProgressTest, DotsMoveWithinTheirStepOnly) {
    UpdateProgress p;
    p.feed("Switch to the update mode.\r\n");
    p.feed("Wait the device reset.");
    const double start_at = p.fraction();
    // Far more dots than the step has room for, to show that they approach its end without passing
    // it.
    for (int i = 0; i < 50; ++i) p.feed(".");
    EXPECT_GT(p.fraction(), start_at);
    EXPECT_LT(p.fraction(), 0.2);  // never into the code write's share
    EXPECT_EQ(p.step(), "Waiting for the module to restart");
    p.feed(" done.\r\n");
    // A failed finish changes the step text but must not fill the bar.
    p.finish(false);
    EXPECT_EQ(p.step(), "Failed");
    EXPECT_LT(p.fraction(), 1.0);
}

}  // namespace
}  // namespace kiv
