/*
 * Wraps the Win32 calls the console's windows share, from fonts and window classes to controls and
 * their text in UTF-8. A control that could not be created comes back as null, and last_error_line
 * has to be called before another system call replaces the error.
 */
#include "win_controls.hpp"

#include <vector>

#include "platform/windows_text.hpp"

namespace kiv::wingui {

HFONT create_message_font(int size_factor, bool bold) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    LOGFONTW font{};
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        font = metrics.lfMessageFont;
    else
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    // lfHeight is usually negative (a character height), and multiplying keeps the sign: -12 with
    // a factor of 2 gives -24.
    font.lfHeight *= size_factor;
    if (bold) font.lfWeight = FW_BOLD;
    return CreateFontIndirectW(&font);
}

const wchar_t* window_class(const wchar_t* name, WNDPROC proc) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    // A name already registered keeps the procedure of its first call; `proc` is then ignored.
    if (GetClassInfoExW(GetModuleHandleW(nullptr), name, &existing)) return name;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
    return name;
}

HWND create_child(HWND parent, const wchar_t* cls, const std::wstring& text, DWORD style, int id, int x,
                  int y, int width, int height, HFONT font, DWORD ex_style) {
    HWND hwnd = CreateWindowExW(ex_style, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, width,
                                height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                GetModuleHandleW(nullptr), nullptr);
    // The control only borrows the font, so the caller must keep it until the control is gone.
    if (hwnd && font) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return hwnd;
}

std::string last_error_line() { return platform::windows::error_line(GetLastError()); }

std::string window_text(HWND hwnd) {
    const int length = GetWindowTextLengthW(hwnd);
    std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1);
    // GetWindowTextLengthW may overstate the length, so the count really copied decides how much
    // is converted.
    const int got = GetWindowTextW(hwnd, buffer.data(), length + 1);
    return platform::windows::to_utf8(
        std::wstring_view(buffer.data(), got > 0 ? static_cast<std::size_t>(got) : 0));
}

}  // namespace kiv::wingui
