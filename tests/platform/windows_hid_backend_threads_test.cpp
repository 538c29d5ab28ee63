// The native Windows backend used from several threads, over the simulated
// bus: an exchange waiting for its module holds up no other module's work,
// and a handle closed while an exchange on it is under way keeps its files
// open until that exchange has ended.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "sim_test_support.hpp"
#include "sim_windows_hid_calls.hpp"

namespace kiv {
namespace {

// Spins until `done` says so, or (so that a backend that holds everyone up
// fails the test instead of hanging it) until some seconds of real time have
// passed; whether `done` came.
bool spin_until(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::yield();
    }
    return true;
}

class WindowsHidBackendThreadsTest : public test::SimBusTest {
protected:
    void SetUp() override {
        start(
            R"({"devices": [{"product": "0x3008", "place": "1-1"}, {"product": "0x3008", "place": "1-2"}]})");
        auto owned = std::make_unique<test::SimWindowsHidCalls>(sim->backend());
        calls = owned.get();
        backend = platform::winhid::make_backend(std::move(owned));
        ASSERT_TRUE(backend->enumerate(listed));
        ASSERT_EQ(listed.size(), 2u);
    }
    // The firmware mode the module open at `h` answers; 0 when it does not.
    std::uint32_t mode_of(platform::hid_handle h) {
        test::Bytes r = dev_ctrl(0x05000000);
        if (!backend->set_feature(h, r.data(), r.size())) return 0;
        r = report(10, 64);
        return backend->get_feature(h, r.data(), r.size()) ? word(r, 8) : 0;
    }

    test::SimWindowsHidCalls* calls = nullptr;
    std::unique_ptr<platform::HidBackend> backend;
    std::vector<platform::HidInterface> listed;
};

TEST_F(WindowsHidBackendThreadsTest, AnExchangeWaitingForItsModuleHoldsUpNoOtherModule) {
    const platform::hid_handle slow = backend->open(listed[0].path);
    ASSERT_NE(slow, platform::kInvalidHandle);
    // The first module answers only once the other module's work is done.
    std::atomic<bool> waiting{false};
    std::atomic<bool> other_done{false};
    std::atomic<bool> held_up{false};
    calls->on_feature = [&](const std::string& path) {
        if (path != listed[0].path) return;
        waiting = true;
        if (!spin_until([&] { return other_done.load(); })) held_up = true;
    };
    std::uint32_t slow_mode = 0;
    std::thread waiting_thread([&] { slow_mode = mode_of(slow); });
    EXPECT_TRUE(spin_until([&] { return waiting.load(); }));
    // Meanwhile the other module is listed, opened, asked and closed.
    std::vector<platform::HidInterface> again;
    EXPECT_TRUE(backend->enumerate(again));
    const platform::hid_handle other = backend->open(listed[1].path);
    std::uint16_t vid = 0, pid = 0;
    EXPECT_TRUE(backend->get_attributes(other, vid, pid));
    EXPECT_EQ(pid, 0x3008);
    EXPECT_EQ(mode_of(other), 0x50u);
    backend->close(other);
    other_done = true;
    waiting_thread.join();
    EXPECT_FALSE(held_up) << "the other module's work waited for the first module's answer";
    EXPECT_EQ(slow_mode, 0x50u);
    backend->close(slow);
    EXPECT_EQ(calls->overlap.overlaps(), 0) << calls->overlap.first();
    EXPECT_EQ(sim->open_handles(), 0u);
}

TEST_F(WindowsHidBackendThreadsTest, AHandleClosedDuringAnExchangeKeepsItsFilesUntilTheExchangeHasEnded) {
    const platform::hid_handle h = backend->open(listed[0].path);
    ASSERT_NE(h, platform::kInvalidHandle);
    std::atomic<bool> waiting{false};
    std::atomic<bool> closed{false};
    calls->on_feature = [&](const std::string&) {
        waiting = true;
        spin_until([&] { return closed.load(); });
    };
    bool ok = false;
    std::thread exchanging([&] {
        test::Bytes r = report(3, 72);
        ok = backend->get_feature(h, r.data(), r.size());
    });
    EXPECT_TRUE(spin_until([&] { return waiting.load(); }));
    backend->close(h);
    EXPECT_EQ(backend->path_of(h), "");  // the handle is gone at once,
    EXPECT_EQ(calls->open_files(), 1u);  // its file once the exchange has ended
    closed = true;
    exchanging.join();
    EXPECT_TRUE(ok) << backend->last_error().text;
    EXPECT_EQ(calls->closed_while_exchanging(), 0);
    EXPECT_EQ(calls->open_files(), 0u);
    EXPECT_EQ(sim->open_handles(), 0u);
    calls->on_feature = nullptr;
    test::Bytes r = report(3, 72);
    EXPECT_FALSE(backend->get_feature(h, r.data(), r.size()));
    EXPECT_EQ(backend->last_error().code, 6);
}

}  // namespace
}  // namespace kiv
