#pragma once
// A request to stop long work: from outside the program (SIGINT, SIGTERM,
// which count for every session), or to one session on its own (a front end
// asking one module's work to end).
// The first request asks the work to end at its next safe point; a second one
// aborts it: every exchange with the module fails from then on, so the work
// unwinds as a failure and the program can still say where it left the module.
#include <atomic>

namespace kiv::platform {

enum class StopLevel { none, at_safe_point, abort };

// One stop request; safe to raise from another thread or a signal handler.
class StopRequest {
public:
    constexpr StopRequest() = default;
    StopRequest(const StopRequest&) = delete;
    StopRequest& operator=(const StopRequest&) = delete;

    // Raises the level by one (at most to abort).
    void request();
    StopLevel level() const { return static_cast<StopLevel>(level_.load()); }
    // Back to none (a new piece of work, a test).
    void clear() { level_.store(0); }

private:
    std::atomic<int> level_{0};
};

// The process-wide request, which the signal handlers raise.
StopRequest& process_stop_request();
// The calling thread's session's request (installed with ScopedStopRequest), else the process-wide one.
StopRequest& current_stop_request();

// Installs `request` as the calling thread's for the guard's lifetime.
class ScopedStopRequest {
public:
    explicit ScopedStopRequest(StopRequest& request);
    ~ScopedStopRequest();
    ScopedStopRequest(const ScopedStopRequest&) = delete;
    ScopedStopRequest& operator=(const ScopedStopRequest&) = delete;

private:
    StopRequest* previous_;
};

// Raises the process-wide level by one; safe to call from a signal handler.
void request_stop();
// What the work on the calling thread must do: the higher of the process-wide
// level and its session's.
StopLevel stop_level();
// Back to none, process-wide and for the calling thread's session.
void clear_stop();

// While it lives, the work on the calling thread sees no stop request: a
// question that must still be asked once a stop ended the work (which mode
// the module was left in). The requests themselves stay, for every other
// thread's work and for what the caller reports afterwards.
class StopRequestsSetAside {
public:
    StopRequestsSetAside();
    ~StopRequestsSetAside();
    StopRequestsSetAside(const StopRequestsSetAside&) = delete;
    StopRequestsSetAside& operator=(const StopRequestsSetAside&) = delete;
};

}  // namespace kiv::platform
