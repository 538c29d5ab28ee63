/*
 * Runs the thread's message queue in four ways that differ in when they stop and what they do with
 * WM_QUIT; each passes its messages through dispatch(). A loop other than run_message_loop() that
 * takes WM_QUIT posts it again, because the message is gone once read and the program's own loop
 * must still see it.
 */
#include "message_pump.hpp"

#include <windows.h>

#include <cstdio>

#include "platform/windows_text.hpp"

namespace kiv::wingui {

namespace {

void dispatch(MSG& msg) {
    // Tab and the arrow keys move between the controls of a window.
    if (msg.hwnd) {
        const HWND root = GetAncestor(msg.hwnd, GA_ROOT);
        // When this returns true the message has been handled already and must not be dispatched a
        // second time.
        if (root && IsDialogMessageW(root, &msg)) return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

}  // namespace

void process_pending_messages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            // Going on would fetch the request just posted again, without end.
            return;
        }
        dispatch(msg);
    }
}

int run_message_loop() {
    MSG msg;
    for (;;) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) return static_cast<int>(msg.wParam);
        if (got < 0) return 1;
        dispatch(msg);
    }
}

void run_modal_loop(const std::function<bool()>& done) {
    MSG msg;
    while (!done()) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            PostQuitMessage(got == 0 ? static_cast<int>(msg.wParam) : 1);
            return;
        }
        dispatch(msg);
    }
}

void handle_messages_until(const std::function<bool()>& done) {
    MSG msg;
    bool quit = false;
    int quit_status = 0;
    // `done` is looked at only between messages, so whatever makes it true must also cause a
    // message, or the wait goes on.
    while (!done()) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got < 0) break;  // only a bad argument fails, and there is none
        if (got == 0) {
            // Once taken, the request is gone: the next wait blocks again.
            quit = true;
            quit_status = static_cast<int>(msg.wParam);
            continue;
        }
        dispatch(msg);
    }
    if (quit) PostQuitMessage(quit_status);
}

void report_unexpected_error(const char* what) {
    std::fprintf(stderr, "kivconsole: unexpected error: %s\n", what);
    std::fflush(stderr);
    MessageBoxW(nullptr, platform::windows::to_wide(what).c_str(), L"kivconsole", MB_OK | MB_ICONERROR);
    PostQuitMessage(1);
}

}  // namespace kiv::wingui
