// Windows only: the Win32 console's dispatcher brings the worker's calls to
// the window's thread through a message-only window, also while a message
// box runs its own loop and while the program waits after its loop ended.
#if defined(_WIN32)

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "win_dispatcher.hpp"

namespace kiv::wingui {
namespace {

class WinDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(dispatcher.create(&error)) << error;
    }
    void TearDown() override {
        if (worker.joinable()) worker.join();
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }

    // What ran, and on which thread.
    void note(const std::string& what) {
        const std::lock_guard<std::mutex> lock(mutex);
        events.push_back(what + (GetCurrentThreadId() == window_thread ? " (window)" : " (worker)"));
    }
    std::vector<std::string> noted() {
        const std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    // The worker's last post: the window's thread stops waiting once it ran.
    void post_finish() {
        dispatcher.post([this] { finished = true; });
    }
    void wait_for_worker() {
        dispatcher.wait_until([this] { return finished.load(); });
    }

    const DWORD window_thread = GetCurrentThreadId();
    WinDispatcher dispatcher;
    std::thread worker;
    std::atomic<bool> finished{false};
    std::mutex mutex;
    std::vector<std::string> events;
};

TEST_F(WinDispatcherTest, CallsAndPostsRunOnTheWindowsThreadInTheOrderTheWorkerGaveThem) {
    dispatcher.call(
        [this] { note("call on the window's thread"); });  // at once: nothing handles messages yet
    worker = std::thread([this] {
        dispatcher.post([this] { note("post 1"); });
        dispatcher.call([this] { note("call"); });
        note("call returned");
        dispatcher.post([this] { note("post 2"); });
        post_finish();
    });
    wait_for_worker();
    EXPECT_EQ(noted(),
              (std::vector<std::string>{"call on the window's thread (window)", "post 1 (window)",
                                        "call (window)", "call returned (worker)", "post 2 (window)"}));
}

TEST_F(WinDispatcherTest, AnExceptionOfTheCalledWorkComesOutOfCallOnTheWorker) {
    std::string caught;
    worker = std::thread([&] {
        try {
            dispatcher.call([] { throw std::runtime_error("no such file"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        dispatcher.call([this] { note("next call"); });
        post_finish();
    });
    wait_for_worker();
    worker.join();
    EXPECT_EQ(caught, "no such file");
    EXPECT_EQ(noted(), std::vector<std::string>{"next call (window)"});
}

TEST_F(WinDispatcherTest, WaitingForTheWorkerGoesOnPastAQuitRequestAndLeavesItForTheProgramsLoop) {
    // The Reset's own close asks the program to quit while its command still calls.
    worker = std::thread([this] {
        dispatcher.call([] { PostQuitMessage(3); });
        dispatcher.call([this] { note("after the quit request"); });
        post_finish();
    });
    wait_for_worker();
    EXPECT_EQ(noted(), std::vector<std::string>{"after the quit request (window)"});
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
}

// A message box opened on the window's thread: once it is up, a worker hands
// over work that closes it. Work that did not run within the box's own loop
// would leave the box open: after a while the worker cancels it instead.
class WinDispatcherBoxTest : public WinDispatcherTest {
protected:
    static constexpr const wchar_t* kCaption = L"kivconsole dispatcher test";

    static LRESULT CALLBACK watch_box(int code, WPARAM wparam, LPARAM lparam) {
        const auto* sent = reinterpret_cast<const CWPRETSTRUCT*>(lparam);
        if (code == HC_ACTION && sent->message == WM_INITDIALOG && current) current->box_up(sent->hwnd);
        return CallNextHookEx(nullptr, code, wparam, lparam);
    }
    void box_up(HWND hwnd) {
        const std::lock_guard<std::mutex> lock(box_mutex);
        if (!box) box = hwnd;
        box_cv.notify_all();
    }
    void box_gone() {
        const std::lock_guard<std::mutex> lock(box_mutex);
        gone = true;
        box_cv.notify_all();
    }

    void start_worker() {
        worker = std::thread([this] {
            std::unique_lock<std::mutex> lock(box_mutex);
            if (!box_cv.wait_for(lock, std::chrono::seconds(20), [this] { return box || gone; })) {
                // No box seen: close whatever came up, so that the test ends.
                if (HWND hwnd = FindWindowW(nullptr, kCaption)) PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
                return;
            }
            if (!box) return;  // no box could be shown here
            const HWND shown = box;
            lock.unlock();
            dispatcher.post([this, shown] {
                note("while the box is open");
                PostMessageW(shown, WM_COMMAND, IDOK, 0);
                const std::lock_guard<std::mutex> ran_lock(box_mutex);
                ran = true;
                box_cv.notify_all();
            });
            lock.lock();
            if (!box_cv.wait_for(lock, std::chrono::seconds(20), [this] { return ran; }))
                PostMessageW(shown, WM_COMMAND, IDCANCEL, 0);
        });
    }

    static inline WinDispatcherBoxTest* current = nullptr;
    std::mutex box_mutex;
    std::condition_variable box_cv;
    HWND box = nullptr;
    bool gone = false;
    bool ran = false;
};

TEST_F(WinDispatcherBoxTest, WorkHandedOverWhileAMessageBoxIsOpenRunsInTheBoxsLoop) {
    current = this;
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROCRET, &watch_box, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    start_worker();
    const int answer = MessageBoxW(nullptr, L"Closed by the worker's work.", kCaption, MB_OKCANCEL);
    box_gone();
    UnhookWindowsHookEx(hook);
    current = nullptr;
    worker.join();
    if (!box) GTEST_SKIP() << "no message box could be shown here (answer " << answer << ")";
    EXPECT_EQ(answer, IDOK) << "the worker cancelled the box: its work did not run in the box's loop";
    EXPECT_EQ(noted(), std::vector<std::string>{"while the box is open (window)"});
}

}  // namespace
}  // namespace kiv::wingui

#endif  // _WIN32
