// The update's progress, from the events a real update reports.
#include <gtest/gtest.h>

#include <algorithm>

#include "fw_update_fixture.hpp"
#include "fwupdate/flash_layout.hpp"
#include "fwupdate/normal_update.hpp"
#include "fwupdate/update_progress.hpp"
#include "log/log.hpp"
#include "platform/stop_request.hpp"

namespace kiv {
namespace {

// Each test runs an update call, or feeds events by hand, and looks at the fraction and step text
// that UpdateProgress shows as a result.
class UpdateProgressTest : public test::FwUpdateTest {
protected:
    // Feeds every message of the update to a progress observer and records what it showed.
    struct Shown {
        double fraction;
        std::string step;
    };
    // The result is never empty: after the entries for which take() returned true, one more is
    // added once finish() has run, so back() is always the final state.
    template <typename Run>
    std::vector<Shown> watch(Run run) {
        std::vector<Shown> shown;
        UpdateProgress progress;
        // The sink holds references to two locals of this function, so the previous sink has to be
        // back in place before they go out of scope.
        const ProgressSink previous = set_progress_sink([&](const ProgressEvent& e) {
            if (progress.take(e)) shown.push_back({progress.fraction(), progress.step()});
        });
        const bool ok = run();
        // The update's own result decides whether the last entry reads "Done" or "Failed".
        progress.finish(ok);
        shown.push_back({progress.fraction(), progress.step()});
        set_progress_sink(previous);
        return shown;
    }
    // Only neighbours are merged: A, A, B, A gives A, B, A, so a step that comes back later is
    // listed again.
    static std::vector<std::string> steps(const std::vector<Shown>& shown) {
        std::vector<std::string> out;
        for (const auto& s : shown)
            if (out.empty() || out.back() != s.step) out.push_back(s.step);
        return out;
    }
    // Equal fractions pass, since a new step may start where the last one stopped.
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
    EXPECT_EQ(steps(shown), (std::vector<std::string>{
                                "Preparing the update", "Switching to update mode", "Writing the normal code",
                                "Normal code written and verified", "Switching to normal mode", "Done"}));
    EXPECT_EQ(shown.back().fraction, 1.0);
}

TEST_F(UpdateProgressTest, TheCodeWriteMovesTheBarChunkByChunk) {
    start();
    auto image = load(parts());
    const auto shown = watch([&] { return update_type_normal(handle, vid, pid, *image); });
    std::vector<double> writing;
    for (const auto& s : shown)
        if (s.step == "Writing the normal code") writing.push_back(s.fraction);
    // One position per chunk of 1020 bytes, each further than the last.
    ASSERT_GE(writing.size(), image->normal_code.size() / 1020);
    // Stricter than expect_never_backwards: two chunks at the same position fail here.
    for (std::size_t i = 1; i < writing.size(); ++i) EXPECT_GT(writing[i], writing[i - 1]);
    // The rest of the bar is left for the steps that follow the write.
    EXPECT_LT(writing.back(), 0.85);
}

TEST_F(UpdateProgressTest, AStopBeforeTheSwitchLeavesTheModuleUntouched) {
    start();
    auto image = load(parts());
    // Requested before the update starts, so "Switching to update mode" must not appear in the
    // steps.
    platform::request_stop();
    const auto shown = watch([&] { return update_type_normal(handle, vid, pid, *image); });
    // The request is not tied to this fixture and would otherwise still stand for the next test.
    platform::clear_stop();
    EXPECT_EQ(steps(shown), (std::vector<std::string>{"Preparing the update", "Failed"}));
    EXPECT_NE(log_history().find("Stopped on request"), std::string::npos);
}

TEST_F(UpdateProgressTest, FlashLayoutUpdateSharesTheBarBetweenItsStages) {
    // Two normal codes are written in this update, first the flash builder's and then the image's,
    // so "Writing the normal code" shows up twice.
    put_flash_builder(test::ib::build_flash_builder_file(builder_parts()));
    start();
    auto image = load(parts());
    const auto shown = watch([&] { return update_type_flash_layout(handle, vid, pid, *image); });
    expect_never_backwards(shown);
    // Gives the first entry of a step. The -1.0 for a missing step would pass an EXPECT_LT, so it
    // is ADD_FAILURE that fails the test.
    auto at = [&](const std::string& step) {
        for (const auto& s : shown)
            if (s.step == step) return s.fraction;
        ADD_FAILURE() << "never shown: " << step;
        return -1.0;
    };
    EXPECT_LT(at("Writing the normal code"), 0.4);  // the flash builder's
    EXPECT_DOUBLE_EQ(at("Writing the flash layout: Header"), 0.4);
    EXPECT_GT(at("Writing the flash layout: Boot Loader"), at("Writing the flash layout: Update Code"));
    EXPECT_DOUBLE_EQ(at("Flash layout written and verified"), 0.6);
    EXPECT_EQ(shown.back().step, "Done");
    // The image's own code comes last, in the last stage's share.
    const auto last_write = std::find_if(shown.rbegin(), shown.rend(),
                                         [](const Shown& s) { return s.step == "Writing the normal code"; });
    // Reaching rend() would mean the step was never shown, and the next line dereferences the
    // iterator.
    ASSERT_NE(last_write, shown.rend());
    EXPECT_GT(last_write->fraction, 0.6);
}

TEST_F(UpdateProgressTest, WaitsMoveWithinTheirStepOnly) {
    UpdateProgress p;
    p.take({.kind = ProgressEvent::Kind::step, .step = static_cast<int>(UpdateStep::switch_to_update)});
    const double start_at = p.fraction();
    // Far more ticks than a short wait would send: however long it lasts, the step must not use up
    // more than its own share.
    for (int i = 0; i < 500; ++i) p.take({.kind = ProgressEvent::Kind::tick});
    EXPECT_GT(p.fraction(), start_at);
    EXPECT_LT(p.fraction(), 0.2);  // never into the code write's share
    EXPECT_EQ(p.step(), "Switching to update mode");
    p.finish(false);
    EXPECT_EQ(p.step(), "Failed");
    EXPECT_LT(p.fraction(), 1.0);
}

}  // namespace
}  // namespace kiv
