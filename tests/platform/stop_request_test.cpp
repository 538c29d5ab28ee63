// A stop request from outside the program reaches the work on every thread;
// one thread setting it aside for a last question leaves it standing for the others.
#include <gtest/gtest.h>

#include <thread>

#include "platform/stop_request.hpp"

namespace kiv::platform {
namespace {

TEST(StopRequestTest, SettingTheRequestAsideOnOneThreadLeavesItForTheOthers) {
    clear_stop();
    request_stop();  // as the signal handler does
    {
        const StopRequestsSetAside asking_anyway;
        EXPECT_EQ(stop_level(), StopLevel::none);
        StopLevel seen_elsewhere = StopLevel::none;
        std::thread other([&] { seen_elsewhere = stop_level(); });
        other.join();
        EXPECT_EQ(seen_elsewhere, StopLevel::at_safe_point);
        EXPECT_EQ(process_stop_request().level(), StopLevel::at_safe_point);
    }
    EXPECT_EQ(stop_level(), StopLevel::at_safe_point);
    clear_stop();
}

}  // namespace
}  // namespace kiv::platform
