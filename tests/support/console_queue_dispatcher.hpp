#pragma once
// The console's dispatcher port for tests of commands on the worker: the
// test's thread plays the window's thread. Work for it waits in a queue until
// the test handles it (wait_until, or the runner's wait).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "console/gui_dispatcher.hpp"

namespace kiv::test {

class QueueDispatcher final : public console::GuiDispatcher {
public:
    void call(const std::function<void()>& work) override {
        if (on_window_thread()) {
            work();
            return;
        }
        call_by_posting(work);
    }
    void post(std::function<void()> work) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(work));
        queued_.notify_all();
    }
    void wait_until(const std::function<bool()>& done) override {
        while (!done()) {
            std::function<void()> work;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // Only a fault waits this long: the worker never calls again.
                if (!queued_.wait_for(lock, std::chrono::seconds(30), [&] { return !queue_.empty(); })) {
                    ADD_FAILURE() << "the worker's call never came";
                    std::terminate();
                }
                work = std::move(queue_.front());
                queue_.pop_front();
            }
            work();
        }
    }

    bool on_window_thread() const { return std::this_thread::get_id() == window_thread_; }

private:
    const std::thread::id window_thread_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> queue_;
};

}  // namespace kiv::test
