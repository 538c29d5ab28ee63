/*
 * Builds a window with a read-only edit and a Clear button inside a group box, shown either freely
 * or modally. create makes the frame and its controls and must succeed before anything is shown.
 * From then on window_proc passes messages to handle, which colours the edit, lays the controls
 * out again on a resize and turns a close into a hide. show_modal and the WM_CLOSE branch meet in
 * modal_open_: one waits for it to drop, the other drops it.
 */
#include "text_window.hpp"

#include "message_pump.hpp"
#include "platform/windows_text.hpp"
#include "win_controls.hpp"

namespace kiv::wingui {

namespace {
// Clear of the identifiers the dialog keys send (IDOK, IDCANCEL).
constexpr int kClearId = 103;
constexpr int kMemoId = 101;
constexpr int kMargin = 8;
constexpr int kBoxTop = 20;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
}  // namespace

TextWindow::TextWindow(Look look, std::function<void()> on_clear)
    : look_(std::move(look)), on_clear_(std::move(on_clear)) {}

TextWindow::~TextWindow() {
    // The window goes first and takes its controls with it, since they still use the font and the
    // brush.
    if (hwnd_) DestroyWindow(hwnd_);
    if (font_) DeleteObject(font_);
    if (memo_brush_) DeleteObject(memo_brush_);
}

bool TextWindow::create(HWND owner, std::string* error) {
    owner_ = owner;
    font_ = create_message_font();
    memo_brush_ = CreateSolidBrush(kMemoBackground);
    const DWORD style = look_.fixed_size ? (WS_POPUP | WS_CAPTION | WS_SYSMENU) : WS_OVERLAPPEDWINDOW;
    const DWORD ex_style = look_.fixed_size ? WS_EX_DLGMODALFRAME : 0;
    // The size asked for is the client area's. A 400 wide client with 8 pixel borders becomes left
    // -8 and right 408, so the window is created 416 wide.
    RECT frame{0, 0, look_.client.width, look_.client.height};
    AdjustWindowRectEx(&frame, style, FALSE, ex_style);
    hwnd_ = CreateWindowExW(ex_style, window_class(L"KivConsoleTextWindow", &TextWindow::window_proc),
                            platform::windows::to_wide(look_.caption).c_str(), style, CW_USEDEFAULT,
                            CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, owner, nullptr,
                            GetModuleHandleW(nullptr), this);
    if (hwnd_) {
        box_ = create_child(hwnd_, L"BUTTON", platform::windows::to_wide(look_.box_caption), BS_GROUPBOX, 0,
                            0, 0, 0, 0, font_);
        memo_ = create_child(hwnd_, L"EDIT", L"",
                             WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
                                 ES_AUTOHSCROLL | ES_NOHIDESEL | ES_READONLY,
                             kMemoId, 0, 0, 0, 0, font_, WS_EX_CLIENTEDGE);
        clear_ =
            create_child(hwnd_, L"BUTTON", L"Clear", WS_TABSTOP | BS_PUSHBUTTON, kClearId, 0, 0, 0, 0, font_);
    }
    if (!hwnd_ || !box_ || !memo_ || !clear_) {
        *error = "the window \"" + look_.caption + "\" could not be created: " + last_error_line();
        return false;
    }
    // The controls were created with no size, and no WM_SIZE has reached handle yet to place them.
    place_children();
    return true;
}

// In a 400 by 300 client the box is 384 by 284 at (8, 8). The button starts at y 8 + 284 - 8 - 25
// = 259, and the memo runs from y 28 for 223 pixels, to 251, which leaves a margin of 8 above the
// button.
void TextWindow::place_children() {
    RECT client{};
    GetClientRect(hwnd_, &client);
    const int width = client.right - kMargin * 2;
    const int height = client.bottom - kMargin * 2;
    MoveWindow(box_, kMargin, kMargin, width, height, TRUE);
    const int inner_x = kMargin * 2;
    const int inner_width = width - kMargin * 2;
    const int button_y = kMargin + height - kMargin - kButtonHeight;
    MoveWindow(memo_, inner_x, kMargin + kBoxTop, inner_width, button_y - kMargin - (kMargin + kBoxTop),
               TRUE);
    MoveWindow(clear_, inner_x, button_y, kButtonWidth, kButtonHeight, TRUE);
}

void TextWindow::show() {
    if (!hwnd_) return;
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    SetForegroundWindow(hwnd_);
}

void TextWindow::show_modal() {
    if (!hwnd_ || modal_open_) return;
    modal_open_ = true;
    if (owner_) EnableWindow(owner_, FALSE);
    show();
    run_modal_loop([this] { return !modal_open_; });
    // The owner first, so that it (not some other program) gets the focus back.
    if (owner_) EnableWindow(owner_, TRUE);
    hide();
    // Already false after WM_CLOSE; clearing it again means a loop that returned otherwise cannot
    // block the next show_modal.
    modal_open_ = false;
}

void TextWindow::hide() {
    if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
}

LRESULT CALLBACK TextWindow::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<TextWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<TextWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // hwnd_ is still null while CreateWindowExW runs, and handle ends in DefWindowProcW(hwnd_), so
    // creation messages take the default route with the handle passed in.
    if (!self || !self->hwnd_) return DefWindowProcW(hwnd, message, wparam, lparam);
    return self->handle(message, wparam, lparam);
}

LRESULT TextWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_COMMAND:
            if (LOWORD(wparam) == kClearId && HIWORD(wparam) == BN_CLICKED) {
                guarded([&] { on_clear_(); });
                return 0;
            }
            break;
        // A read-only edit asks for its colours with this message, not with WM_CTLCOLOREDIT. The
        // brush fills the area without text and stays owned by this object.
        case WM_CTLCOLORSTATIC:
            if (reinterpret_cast<HWND>(lparam) == memo_) {
                const auto dc = reinterpret_cast<HDC>(wparam);
                SetTextColor(dc, kMemoText);
                SetBkColor(dc, kMemoBackground);
                return reinterpret_cast<LRESULT>(memo_brush_);
            }
            break;
        case WM_SIZE:
            if (box_) place_children();
            return 0;
        // DefWindowProcW would destroy the window here; returning 0 keeps the handles and the
        // memo's text.
        case WM_CLOSE:
            if (modal_open_)
                modal_open_ = false;  // show_modal hides it once the owner is enabled again
            else
                hide();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, message, wparam, lparam);
}

}  // namespace kiv::wingui
