/*
 * Builds a fixed-size window from the form's layout table and connects it to the callbacks given
 * to the constructor. create() fills the shared maps: controls_ finds a window by name,
 * button_ids_ turns a control id back into a name, and images_ holds the pixels of the picture
 * controls. Messages enter through window_proc, which finds the object and hands them to handle();
 * clicks, closing and posted tasks go on from there under guarded(), so that no exception crosses
 * the system's code. Pictures take two steps: draw_image() stores pixels, and paint_image() draws
 * them when the control asks.
 */
#include "main_window.hpp"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "console/form1.hpp"
#include "console/form_layout.hpp"
#include "message_pump.hpp"
#include "platform/windows_text.hpp"
#include "win_controls.hpp"
#include "window_layout.hpp"

namespace kiv::wingui {

namespace {

constexpr int kFirstControlId = 100;
// Kept below kFirstControlId, since the ids from there up are given out by table position.
constexpr int kProgressId = 90;
constexpr UINT kRunPostedTask = WM_APP + 1;
constexpr COLORREF kTitleColour = RGB(0, 0x80, 0x80);  // the module's name, teal

std::wstring wide(std::string_view text) { return platform::windows::to_wide(text); }

}  // namespace

MainWindow::MainWindow(std::function<void(std::string_view)> on_click, std::function<void()> on_close)
    : on_click_(std::move(on_click)), on_close_(std::move(on_close)) {}

MainWindow::~MainWindow() {
    // The window goes first: its controls use the fonts and the brush until they are destroyed
    // with it.
    if (hwnd_) DestroyWindow(hwnd_);
    if (font_) DeleteObject(font_);
    if (title_font_) DeleteObject(title_font_);
    if (memo_brush_) DeleteObject(memo_brush_);
}

// The fonts come before measure_cells(), which measures with them, and the layout before the
// window, whose size follows from it. After a failure the object keeps what was made so far, and
// the destructor releases it.
bool MainWindow::create(std::string* error) {
    font_ = create_message_font();
    title_font_ = create_message_font(2, true);
    memo_brush_ = CreateSolidBrush(kMemoBackground);

    const Form1Layout layout = layout_form1(console::kForm1Size, measure_cells());
    const console::WindowSize client = layout.client;
    RECT frame{0, 0, client.width, client.height};
    const DWORD style = WS_OVERLAPPEDWINDOW & ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
    // The rectangle grows outwards, so left and top turn negative and the window's size is a
    // difference: a client area of 800 x 600 with borders of 3 and a top of 26 becomes -3, -26,
    // 803, 603, thus 806 x 629.
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    hwnd_ = CreateWindowExW(0, window_class(L"KivConsoleForm1", &MainWindow::window_proc),
                            wide(console::kForm1Caption).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                            frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                            GetModuleHandleW(nullptr), this);
    if (!hwnd_) {
        *error = "the main window could not be created: " + last_error_line();
        return false;
    }

    // The boxes first, so that the controls are drawn over them.
    for (const auto& placed : layout.boxes) {
        const Rect& r = placed.rect;
        HWND box = create_child(hwnd_, L"BUTTON", wide(placed.box->caption), BS_GROUPBOX, 0, r.x, r.y,
                                r.width, r.height, font_);
        if (box) controls_.emplace(std::string(placed.box->name), box);
    }
    const auto all = console::form1_controls();
    for (const auto& placed : layout.controls) {
        const console::Control& c = *placed.control;
        const Rect& r = placed.rect;
        // The id is the control's position in the whole table, whatever the layout's order: the
        // sixth entry gets 105. The subtraction needs placed.control to point into that same
        // table.
        const int id = kFirstControlId + static_cast<int>(placed.control - all.data());
        HWND hwnd = nullptr;
        switch (c.kind) {
            case console::ControlKind::memo:
                hwnd = create_child(hwnd_, L"EDIT", L"",
                                    WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
                                        ES_AUTOHSCROLL | ES_NOHIDESEL | (c.read_only ? ES_READONLY : 0),
                                    id, r.x, r.y, r.width, r.height, font_, WS_EX_CLIENTEDGE);
                break;
            case console::ControlKind::button:
                hwnd = create_child(hwnd_, L"BUTTON", wide(c.caption), WS_TABSTOP | BS_PUSHBUTTON, id, r.x,
                                    r.y, r.width, r.height, font_);
                // Only a button with a handler gets into button_ids_, so WM_COMMAND and
                // set_commands_enabled() leave the others alone.
                if (hwnd && console::Form1::has_handler(c.name))
                    button_ids_.emplace(id, std::string(c.name));
                else if (hwnd)
                    EnableWindow(hwnd, FALSE);  // its command is not in this build
                break;
            case console::ControlKind::label:
                hwnd = create_child(hwnd_, L"STATIC", wide(c.caption), SS_LEFT | SS_CENTERIMAGE, id, r.x, r.y,
                                    r.width, r.height, c.name == "Label1" ? title_font_ : font_);
                break;
            case console::ControlKind::edit:
                hwnd = create_child(hwnd_, L"EDIT", wide(c.caption),
                                    WS_TABSTOP | ES_AUTOHSCROLL | (c.read_only ? ES_READONLY : 0), id, r.x,
                                    r.y, r.width, r.height, font_, WS_EX_CLIENTEDGE);
                break;
            case console::ControlKind::image:
                // SS_OWNERDRAW makes the control ask for its picture by WM_DRAWITEM; until
                // draw_image() is called it shows the zeroed buffer, which is black.
                hwnd = create_child(hwnd_, L"STATIC", L"", SS_OWNERDRAW, id, r.x, r.y, r.width, r.height,
                                    nullptr);
                images_[std::string(c.name)].fill(0);
                break;
        }
        if (!hwnd) {
            *error = "the control " + std::string(c.name) + " could not be created: " + last_error_line();
            return false;
        }
        controls_.emplace(std::string(c.name), hwnd);
    }
    // The progress controls may be missing without failing create(): each use checks the handle
    // first.
    progress_ = create_child(hwnd_, PROGRESS_CLASSW, L"", 0, kProgressId, layout.progress.x,
                             layout.progress.y, layout.progress.width, layout.progress.height, nullptr);
    progress_text_ = create_child(hwnd_, L"STATIC", L"", SS_LEFT | SS_CENTERIMAGE | SS_ENDELLIPSIS, 0,
                                  layout.progress_text.x, layout.progress_text.y, layout.progress_text.width,
                                  layout.progress_text.height, font_);
    if (progress_) SendMessageW(progress_, PBM_SETRANGE32, 0, 100);
    show_progress(false);
    return true;
}

// Finds the smallest cell that holds the largest button or label caption: a button's text of 80 x
// 15 pixels asks for 96 x 21, a label's for 84 x 21. CellSize's own defaults are the lower bound,
// and the answer when there is no screen DC.
CellSize MainWindow::measure_cells() const {
    CellSize cell;
    HDC dc = GetDC(nullptr);
    if (!dc) return cell;
    for (const auto& c : console::form1_controls()) {
        if (c.kind != console::ControlKind::button && c.kind != console::ControlKind::label) continue;
        const HFONT font = c.name == "Label1" ? title_font_ : font_;
        const HGDIOBJ before = SelectObject(dc, font);
        const std::wstring text = wide(c.caption);
        SIZE size{};
        if (GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size)) {
            const int padding = c.kind == console::ControlKind::button ? 16 : 4;  // a button's frame
            cell.min_width = std::max(cell.min_width, static_cast<int>(size.cx) + padding);
            cell.height = std::max(cell.height, static_cast<int>(size.cy) + 6);
        }
        SelectObject(dc, before);
    }
    ReleaseDC(nullptr, dc);
    return cell;
}

HWND MainWindow::control(std::string_view name) const {
    auto it = controls_.find(name);
    return it == controls_.end() ? nullptr : it->second;
}

void MainWindow::show() {
    if (!hwnd_) return;
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    UpdateWindow(hwnd_);
}

bool MainWindow::click(std::string_view button) {
    const auto* c = console::form1_control(button);
    HWND hwnd = control(button);
    if (!c || c->kind != console::ControlKind::button || !hwnd || !IsWindowEnabled(hwnd)) return false;
    // SendMessageW returns only after on_click_ has returned; true says that the button was
    // pressed, not that its command succeeded.
    SendMessageW(hwnd, BM_CLICK, 0, 0);
    return true;
}

// There is one slot: a second task posted before the first has run replaces it, and the message
// left over then finds the slot empty.
void MainWindow::post_task(std::function<void()> task) {
    posted_task_ = std::move(task);
    if (hwnd_) PostMessageW(hwnd_, kRunPostedTask, 0, 0);
}

void MainWindow::hide() {
    if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
}

void MainWindow::set_commands_enabled(bool enabled) {
    for (const auto& [id, name] : button_ids_)
        if (console::Form1::is_command_button(name)) EnableWindow(control(name), enabled);
}

void MainWindow::draw_image(std::string_view control_name, console::GreyImage grey) {
    auto it = images_.find(control_name);
    if (it == images_.end()) return;
    // The pixels are copied because the system may ask for a repaint long after this call.
    std::copy(grey.begin(), grey.end(), it->second.begin());
    if (HWND hwnd = control(control_name)) {
        InvalidateRect(hwnd, nullptr, FALSE);
        UpdateWindow(hwnd);  // each image as soon as it arrived
    }
}

void MainWindow::show_progress(bool shown) {
    if (shown && progress_) SendMessageW(progress_, PBM_SETPOS, 0, 0);
    if (shown && progress_text_) SetWindowTextW(progress_text_, L"");
    for (HWND hwnd : {progress_, progress_text_})
        if (hwnd) ShowWindow(hwnd, shown ? SW_SHOWNA : SW_HIDE);
}

void MainWindow::draw_progress(const console::ProgressState& state) {
    if (!state.shown) {
        show_progress(false);
        return;
    }
    if (state.busy) {
        // No bar that moves on its own here: the command's caption stands for it.
        if (progress_) ShowWindow(progress_, SW_HIDE);
        if (progress_text_) {
            SetWindowTextW(progress_text_, wide(state.step).c_str());
            ShowWindow(progress_text_, SW_SHOWNA);
            UpdateWindow(progress_text_);
        }
        return;
    }
    // At the start and after a busy phase the bar is hidden; showing it again also resets it to 0
    // and clears the old text before the new values go in.
    if (progress_ && !IsWindowVisible(progress_)) show_progress(true);
    set_progress(state.percent, state.step);
}

void MainWindow::set_progress(int percent, const std::string& step) {
    if (progress_) {
        SendMessageW(progress_, PBM_SETPOS, static_cast<WPARAM>(std::clamp(percent, 0, 100)), 0);
        UpdateWindow(progress_);
    }
    if (progress_text_) {
        std::string text = std::to_string(percent) + "%";
        if (!step.empty()) text += "  " + step;
        SetWindowTextW(progress_text_, wide(text).c_str());
        UpdateWindow(progress_text_);
    }
}

LRESULT CALLBACK MainWindow::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Before WM_NCCREATE there is no object to find, and until CreateWindowExW returns hwnd_ is
    // still null; messages in that time get the default handling, since handle() works with hwnd_.
    if (!self || !self->hwnd_) return DefWindowProcW(hwnd, message, wparam, lparam);
    return self->handle(message, wparam, lparam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_COMMAND:
            if (HIWORD(wparam) == BN_CLICKED) {
                auto it = button_ids_.find(LOWORD(wparam));
                if (it != button_ids_.end()) {
                    const std::string name = it->second;  // the handler may open a message box
                    guarded([&] { on_click_(name); });
                }
                return 0;
            }
            break;
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
            paint_image(item);
            return TRUE;
        }
        case WM_CTLCOLORSTATIC: {
            const auto dc = reinterpret_cast<HDC>(wparam);
            const auto from = reinterpret_cast<HWND>(lparam);
            if (from == control("Memo1")) {  // a read-only edit asks as a static does
                // The text colours fill only the cells behind the characters and the returned
                // brush the rest, so both use the same background. The brush stays ours and must
                // live as long as the control.
                SetTextColor(dc, kMemoText);
                SetBkColor(dc, kMemoBackground);
                return reinterpret_cast<LRESULT>(memo_brush_);
            }
            if (from == control("Label1")) {
                SetTextColor(dc, kTitleColour);
                SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
            }
            break;
        }
        case kRunPostedTask:
            // Emptying the slot before the call lets the task post a successor without having it
            // overwritten afterwards.
            if (auto task = std::exchange(posted_task_, nullptr)) guarded(task);
            return 0;
        case WM_CLOSE:
            // Returning 0 without the default handling keeps the window alive: DefWindowProcW
            // would destroy it, so on_close_ decides what closing means.
            guarded([&] {
                if (on_close_) on_close_();
            });
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, message, wparam, lparam);
}

void MainWindow::paint_image(const DRAWITEMSTRUCT& item) {
    std::string_view name;
    for (const auto& [n, hwnd] : controls_)
        if (hwnd == item.hwndItem) name = n;
    auto it = images_.find(name);
    if (it == images_.end()) return;
    // An 8-bit grey bitmap, top line first, stretched to the control (each line three rows high).
    struct {
        // BITMAPINFO declares room for one colour only, so this struct gives the header the full
        // table of 256 that an 8-bit bitmap indexes.
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } info{};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = static_cast<LONG>(console::kCamWidth);
    // The negative height is what says top line first. Lines of such a bitmap start on 4-byte
    // boundaries, so the packed buffer needs a kCamWidth that is a multiple of four.
    info.header.biHeight = -static_cast<LONG>(console::kCamHeight);
    info.header.biPlanes = 1;
    info.header.biBitCount = 8;
    info.header.biCompression = BI_RGB;
    info.header.biClrUsed = 256;
    // Entry i is the grey of level i, so a pixel's byte is its brightness: 128 gives 128, 128,
    // 128.
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<BYTE>(i);
        info.colours[i] = RGBQUAD{v, v, v, 0};
    }
    const RECT& r = item.rcItem;
    // Stretching this way repeats or drops whole lines and columns instead of blending neighbours.
    SetStretchBltMode(item.hDC, COLORONCOLOR);
    StretchDIBits(item.hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0,
                  static_cast<int>(console::kCamWidth), static_cast<int>(console::kCamHeight),
                  it->second.data(), reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
}

}  // namespace kiv::wingui
