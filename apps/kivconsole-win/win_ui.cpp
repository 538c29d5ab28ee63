/*
 * Turns the console's UI requests into calls on three windows, their memos and the system's
 * dialogs. Control texts live in texts_ and, once the main window has the control, in the control
 * as well: set_text writes both, text prefers the control. attach_windows has to follow the
 * windows' creation, since it hands their edit handles to the memos. The thread timer finds its
 * object through timer_owner, so one WinUi at a time gets ticks.
 */
#include "win_ui.hpp"

#include <commdlg.h>

#include <vector>

#include "console/form_layout.hpp"
#include "file_filter.hpp"
#include "main_window.hpp"
#include "message_pump.hpp"
#include "platform/windows_text.hpp"
#include "text_window.hpp"
#include "win_controls.hpp"

namespace kiv::wingui {

namespace {
// Timer1 is one thread timer; its procedure finds the port here.
WinUi* timer_owner = nullptr;
}  // namespace

WinUi::WinUi(MainWindow& form1, TextWindow& form2, TextWindow& form3, console::ProgressFeed& progress)
    : form1_(form1),
      form2_(form2),
      form3_(form3),
      progress_(progress),
      memo1_(/*echo=*/true, process_pending_messages),
      memo2_(/*echo=*/false, process_pending_messages),
      memo3_(/*echo=*/false, process_pending_messages) {
    // The keys of texts_ are fixed here: set_text ignores a name that is not among them, and text
    // returns an empty string for it.
    for (const auto& c : console::form1_controls())
        if (c.kind != console::ControlKind::memo && c.kind != console::ControlKind::image)
            texts_.emplace(std::string(c.name), std::string(c.caption));
}

WinUi::~WinUi() { stop_timer(); }

void WinUi::attach_windows() {
    memo1_.attach(form1_.control("Memo1"));
    memo2_.attach(form2_.memo_edit());
    memo3_.attach(form3_.memo_edit());
}

Memo& WinUi::memo(console::Window window) {
    switch (window) {
        case console::Window::model_config:
            return memo2_;
        case console::Window::message:
            return memo3_;
        case console::Window::main:
            break;
    }
    return memo1_;
}

void WinUi::set_text(std::string_view control, std::string_view text) {
    auto it = texts_.find(control);
    if (it == texts_.end()) return;
    it->second = std::string(text);
    if (HWND hwnd = form1_.control(control)) SetWindowTextW(hwnd, platform::windows::to_wide(text).c_str());
}

std::string WinUi::text(std::string_view control) const {
    // The control comes first because the user may have typed into it, which texts_ does not see.
    if (HWND hwnd = form1_.control(control); hwnd && texts_.count(control)) return window_text(hwnd);
    auto it = texts_.find(control);
    return it == texts_.end() ? std::string() : it->second;
}

void WinUi::draw_cam_image(std::string_view control, console::GreyImage grey) {
    form1_.draw_image(control, grey);
}

std::optional<std::filesystem::path> WinUi::pick_file(const console::OpenFileDialog& dialog) {
    const std::wstring filter = platform::windows::to_wide(open_dialog_filter(dialog.filter));
    std::error_code ec;
    // If the path cannot be made absolute, the empty string becomes a null lpstrInitialDir and the
    // system picks the folder.
    const std::filesystem::path dir =
        std::filesystem::absolute(console::native_relative_path(dialog.initial_dir), ec);
    const std::wstring initial_dir = ec ? std::wstring() : dir.wstring();
    std::vector<wchar_t> file(32768, L'\0');  // room for a long path
    // ofn only points at filter, initial_dir and file, so all three must live until the dialog
    // returns.
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = form1_.hwnd();
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir = initial_dir.empty() ? nullptr : initial_dir.c_str();
    // The working directory stays: the console's other files are relative to it.
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_EXPLORER;
    if (!GetOpenFileNameW(&ofn)) return std::nullopt;
    return std::filesystem::path(std::wstring(file.data()));
}

console::MessageAnswer WinUi::message_box(const console::MessageBoxRequest& box) {
    const std::wstring caption = platform::windows::to_wide(box.caption.empty() ? "kivconsole" : box.caption);
    const bool ok_cancel = box.buttons == console::MessageButtons::ok_cancel;
    // A hidden or missing main window is not used as the owner; the box then stands on its own.
    HWND owner = form1_.hwnd() && IsWindowVisible(form1_.hwnd()) ? form1_.hwnd() : nullptr;
    const int answer = MessageBoxW(owner, platform::windows::to_wide(box.text).c_str(), caption.c_str(),
                                   (ok_cancel ? MB_OKCANCEL : MB_OK) | MB_ICONINFORMATION);
    // No box could be shown (no desktop): nothing was confirmed.
    if (ok_cancel && answer != IDOK) return console::MessageAnswer::cancel;
    // With only an OK button the answer is ok, whatever MessageBoxW returned.
    return console::MessageAnswer::ok;
}

void WinUi::show_model_config_window() { form2_.show_modal(); }

void WinUi::show_message_window() { form3_.show(); }

// Hides the windows without destroying them and leaves the quit message for the thread's loop, so
// the caller still runs to its end.
void WinUi::close_main_window() {
    form3_.hide();
    form1_.hide();
    PostQuitMessage(0);
}

void WinUi::set_commands_enabled(bool enabled) { form1_.set_commands_enabled(enabled); }

void WinUi::start_timer(unsigned interval_ms) {
    // Without a window SetTimer ignores the id passed and makes a new timer each time, so the old
    // one is stopped first or both would tick.
    stop_timer();
    timer_owner = this;
    timer_ = SetTimer(nullptr, 0, interval_ms, &WinUi::timer_proc);
}

void WinUi::stop_timer() {
    if (timer_) KillTimer(nullptr, timer_);
    timer_ = 0;
}

void WinUi::command_started(std::string_view button) { progress_.begin(button); }

void WinUi::command_finished(std::string_view) { progress_.end(); }

void CALLBACK WinUi::timer_proc(HWND, UINT, UINT_PTR id, DWORD) {
    WinUi* self = timer_owner;
    // A WM_TIMER already queued when KillTimer ran can still arrive; its id no longer matches
    // timer_, so it is dropped.
    if (!self || id != self->timer_ || !self->on_timer) return;
    guarded([&] { self->on_timer(); });
}

}  // namespace kiv::wingui
