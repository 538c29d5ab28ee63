// An update whose module drops off the bus at some exchange: it goes on once
// the module is back, fails within one retry budget when it never comes back
// (not once per exchange the update still tries), and a stop request ends
// the wait at once.
#include <gtest/gtest.h>

#include <string>

#include "fw_update_fixture.hpp"
#include "fwupdate/fw_update.hpp"
#include "fwupdate/normal_update.hpp"
#include "platform/stop_request.hpp"

namespace kiv {
namespace {

// The budget of one exchange: 100 attempts a second apart.
constexpr std::uint64_t kBudgetMs = std::uint64_t{kFeatureAttempts} * kFeatureRetryPauseMs;

class DeadHandleUpdateTest : public test::FwUpdateTest {
protected:
    void TearDown() override {
        platform::clear_stop();
        FwUpdateTest::TearDown();
    }
    // A Flash Layout update from a file, the module dropping off at its fifth exchange.
    bool builder_update_dropping_at_exchange_5(bool for_good) {
        put_flash_builder(test::ib::build_flash_builder_file(builder_parts()));
        std::string error;
        EXPECT_TRUE(test::ib::write_file((dir.path() / "image.bin").string(), file_bytes(parts()), &error))
            << error;
        start(std::string(R"("faults": {"drop_off_bus_at": {"report": 0, "count": 5, "for_good": )") +
                  (for_good ? "true" : "false") + "}}",
              0x3008, false);
        return fw_update_from_file(vid, pid, dir.path() / "image.bin", 1);
    }
};

TEST_F(DeadHandleUpdateTest, TheUpdateGoesOnOnceTheModuleIsBack) {
    const std::uint64_t t0 = clock.now_ms();
    ASSERT_TRUE(builder_update_dropping_at_exchange_5(false)) << log.text();
    EXPECT_LT(clock.now_ms() - t0, 60000u);
    EXPECT_TRUE(logged("Retry[0] ...\n")) << log.text();
    EXPECT_EQ(sim->open_handles(), 0u);
    auto image = load(parts());
    expect_installed(*image, "2.5.0101.3");
}

TEST_F(DeadHandleUpdateTest, AModuleGoneForGoodFailsTheUpdateWithinOneBudget) {
    const std::uint64_t t0 = clock.now_ms();
    EXPECT_FALSE(builder_update_dropping_at_exchange_5(true));
    const std::uint64_t took = clock.now_ms() - t0;
    EXPECT_GE(took, kBudgetMs);
    EXPECT_LT(took, kBudgetMs + 30000u) << log.text();  // not a budget for every exchange tried afterwards
    EXPECT_TRUE(state().gone);
    expect_in_order({"Retry[99] ...\n", "The device left the bus and did not come back.\r\n",
                     "Fail to update normal code\r\n"});
    EXPECT_EQ(sim->open_handles(), 0u);
}

// The code write loses the module for good; the operator stops the program during the wait.
TEST_F(DeadHandleUpdateTest, AStopRequestInTheWaitEndsTheUpdateAtOnce) {
    start(R"("faults": {"drop_off_bus_at": {"report": 4, "count": 3, "for_good": true}})");
    auto image = load(parts());
    // Raised by the clock (as a signal would be) in the third second of the wait.
    struct StopClock final : platform::Clock {
        explicit StopClock(platform::VirtualClock& c, test::LogCapture& l) : inner(c), log(l) {}
        std::uint64_t now_ms() const override { return inner.now_ms(); }
        void sleep_ms(std::uint32_t ms) override {
            inner.sleep_ms(ms);
            if (stopped_at == 0 && log.text().find("Retry[2]") != std::string::npos) {
                platform::request_stop();
                stopped_at = inner.now_ms();
            }
        }
        platform::VirtualClock& inner;
        test::LogCapture& log;
        std::uint64_t stopped_at = 0;
    } stop_clock(clock, log);
    platform::ScopedClock use_stop_clock(stop_clock);
    EXPECT_FALSE(update_type_normal(handle, vid, pid, *image));
    ASSERT_NE(stop_clock.stopped_at, 0u);
    EXPECT_EQ(clock.now_ms(), stop_clock.stopped_at);
    expect_in_order({"Retry[2] ...\n", "Stopped: the wait for the device was ended on request.\r\n",
                     "Fail to set the normal code.\r\n", "Fail to update normal code\r\n"});
    EXPECT_FALSE(logged("Retry[3]"));
}

}  // namespace
}  // namespace kiv
