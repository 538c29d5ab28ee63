// The station's threads when the system cannot start as many as asked: the
// module that was to begin the failed thread is reported, every other one is
// worked on once, by the threads that did start or by the calling thread.
#include "station_workers.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <system_error>
#include <vector>

namespace kiv::tool {
namespace {

TEST(StationWorkersTest, AThreadThatCannotBeStartedFailsItsFirstItemAndTheOthersRun) {
    struct Case {
        std::size_t items;
        std::size_t workers;
        int threads_possible;   // the starter fails after this many; -1: never
        std::size_t unstarted;  // the item reported; items: none
    };
    for (const Case& c : {Case{6, 4, -1, 6}, Case{6, 4, 0, 0}, Case{6, 4, 1, 1}, Case{6, 4, 3, 3},
                          Case{3, 8, -1, 3}, Case{300, 300, 59, 59}, Case{5, 1, 0, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.items << " items, " << c.workers << " workers, "
                                          << c.threads_possible << " threads possible");
        std::mutex guard;
        std::vector<int> worked(c.items, 0);
        std::set<std::thread::id> workers_seen;
        std::vector<std::size_t> reported;
        int started = 0;
        WorkerCalls calls;
        calls.work = [&](std::size_t i) {
            const std::lock_guard<std::mutex> lock(guard);
            ++worked.at(i);
            workers_seen.insert(std::this_thread::get_id());
        };
        calls.no_thread = [&](std::size_t i, const std::string& why) {
            EXPECT_EQ(why, std::error_code(EAGAIN, std::generic_category()).message());
            reported.push_back(i);
        };
        const ThreadStarter starter = [&](std::function<void()> body) {
            if (started == c.threads_possible)
                throw std::system_error(std::error_code(EAGAIN, std::generic_category()));
            ++started;
            return std::thread(std::move(body));
        };
        run_on_workers(c.items, c.workers, calls, starter);

        if (c.unstarted < c.items)
            EXPECT_EQ(reported, std::vector<std::size_t>{c.unstarted});
        else
            EXPECT_TRUE(reported.empty());
        for (std::size_t i = 0; i < c.items; ++i) EXPECT_EQ(worked[i], i == c.unstarted ? 0 : 1) << i;
        EXPECT_EQ(started,
                  static_cast<int>(c.unstarted < c.items ? c.unstarted : std::min(c.items, c.workers)));
        // Without any thread the calling one did the work.
        if (started == 0)
            EXPECT_EQ(workers_seen, std::set<std::thread::id>{std::this_thread::get_id()});
        else
            EXPECT_EQ(workers_seen.count(std::this_thread::get_id()), 0u);
    }
}

}  // namespace
}  // namespace kiv::tool
