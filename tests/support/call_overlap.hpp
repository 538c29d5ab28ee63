#pragma once
// The calls into a fake of a library that must come one at a time: each
// holds a Call while it runs, and a call that begins while another is under
// way is an overlap. Every call yields a while inside, so that threads that
// do not take turns meet there.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace kiv::test {

class CallOverlap {
public:
    class Call {
    public:
        Call(CallOverlap& overlap, const char* what) : overlap_(overlap) {
            const char* other = overlap_.current_.exchange(what);
            if (overlap_.in_call_.fetch_add(1) != 0) overlap_.note(what, other);
            for (int i = 0; i < kYields; ++i) std::this_thread::yield();
        }
        ~Call() { overlap_.in_call_.fetch_sub(1); }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        CallOverlap& overlap_;
    };

    // The call `what` begins; it ends when the result goes.
    [[nodiscard]] Call enter(const char* what) { return Call(*this, what); }

    int overlaps() const {
        std::lock_guard lock(lock_);
        return overlaps_;
    }
    // The first overlap, naming the call that began and the one begun last
    // before it; empty when there was none.
    std::string first() const {
        std::lock_guard lock(lock_);
        return first_;
    }

private:
    static constexpr int kYields = 20;

    void note(const char* what, const char* other) {
        std::lock_guard lock(lock_);
        if (overlaps_++ == 0)
            first_ = std::string(what) +
                     " began while another call was under way (the last begun: " + (other ? other : "?") +
                     ")";
    }

    std::atomic<int> in_call_{0};
    std::atomic<const char*> current_{nullptr};
    mutable std::mutex lock_;
    int overlaps_ = 0;
    std::string first_;
};

}  // namespace kiv::test
