#include "station_workers.hpp"

#include <atomic>
#include <future>
#include <system_error>
#include <vector>

namespace kiv::tool {

std::thread start_system_thread(std::function<void()> body) { return std::thread(std::move(body)); }

void run_on_workers(std::size_t items, std::size_t workers, const WorkerCalls& calls,
                    const ThreadStarter& start) {
    // Thread w begins with item w at once; the items after the first ones are
    // handed out once every thread that could be started has been, so that
    // the one a thread that could not start was to begin with is known.
    std::atomic<std::size_t> next{0};
    std::promise<void> all_started;
    const std::shared_future<void> handing_out = all_started.get_future().share();
    auto take_the_rest = [&] {
        for (std::size_t i; (i = next++) < items;) calls.work(i);
    };
    std::vector<std::thread> threads;
    threads.reserve(workers);
    std::size_t first = 0;
    for (; first < workers && first < items; ++first) {
        try {
            threads.push_back(start([&calls, &take_the_rest, handing_out, first] {
                calls.work(first);
                handing_out.wait();
                take_the_rest();
            }));
        } catch (const std::system_error& e) {
            // More would fail alike, each costing a module: those running do the rest.
            calls.no_thread(first++, e.what());
            break;
        }
    }
    next = first;
    all_started.set_value();
    if (threads.empty()) take_the_rest();
    for (auto& t : threads) t.join();
}

}  // namespace kiv::tool
