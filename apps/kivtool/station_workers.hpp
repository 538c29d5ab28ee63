#pragma once
// The threads a command on several modules runs on: at most so many at once,
// each taking the next module until none is left. A thread the system cannot
// start (too many threads or processes already) is that module's failure,
// not the program's end: the threads already running take the others, or the
// calling thread does when none runs.
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

namespace kiv::tool {

// Starts a thread that runs `body`; throws std::system_error when the system cannot.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;
std::thread start_system_thread(std::function<void()> body);

struct WorkerCalls {
    // Works on item `i`; called once for every item but one `no_thread` gets.
    std::function<void(std::size_t i)> work;
    // Item `i` was to begin a thread that could not be started (`why`, the system's reason).
    std::function<void(std::size_t i, const std::string& why)> no_thread;
};

// Works on the items 0 to `items` - 1 on at most `workers` threads and
// returns when every one is done: thread w begins with item w, and each takes
// the next one left when it is free. No thread is started after one could not
// be; the item it was to begin with goes to `no_thread`.
void run_on_workers(std::size_t items, std::size_t workers, const WorkerCalls& calls,
                    const ThreadStarter& start = start_system_thread);

}  // namespace kiv::tool
