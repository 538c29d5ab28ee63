#pragma once
// The two text windows (the model configuration and the message window): one
// group box filling the window, with a read-only memo and a "Clear" button.
// Closing one hides it; it keeps its text for the next time it is shown.
#include <windows.h>

#include <functional>
#include <string>

#include "console/form_layout.hpp"

namespace kiv::wingui {

class TextWindow {
public:
    struct Look {
        std::string caption;
        std::string box_caption;
        console::WindowSize client;
        bool fixed_size;  // a dialog's frame: no resizing
    };
    TextWindow(Look look, std::function<void()> on_clear);
    ~TextWindow();
    TextWindow(const TextWindow&) = delete;
    TextWindow& operator=(const TextWindow&) = delete;

    // Creates the window, hidden, owned by `owner`; false with *error when the system refused.
    bool create(HWND owner, std::string* error);
    HWND hwnd() const { return hwnd_; }
    HWND memo_edit() const { return memo_; }

    // Shows the window and returns at once.
    void show();
    // Shows the window with its owner disabled, and returns when it was closed.
    void show_modal();
    void hide();

private:
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    void place_children();

    Look look_;
    std::function<void()> on_clear_;
    HWND hwnd_ = nullptr;
    HWND owner_ = nullptr;
    HWND box_ = nullptr;
    HWND memo_ = nullptr;
    HWND clear_ = nullptr;
    HFONT font_ = nullptr;
    HBRUSH memo_brush_ = nullptr;
    bool modal_open_ = false;
};

}  // namespace kiv::wingui
