#pragma once
// What the Windows console's windows share: the window classes, the dialog
// font and the memo's colours.
#include <windows.h>

#include <string>

namespace kiv::wingui {

inline constexpr COLORREF kMemoBackground = RGB(0x90, 0xee, 0x90);
inline constexpr COLORREF kMemoText = RGB(0, 0, 0);

// The system's message font (scaled by `size_factor`, bold with `bold`); the caller deletes it.
HFONT create_message_font(int size_factor = 1, bool bold = false);
// Registers a window class of this program once; its name.
const wchar_t* window_class(const wchar_t* name, WNDPROC proc);
// A child control of `parent` with the font set; null when the system refused.
HWND create_child(HWND parent, const wchar_t* cls, const std::wstring& text, DWORD style, int id, int x,
                  int y, int width, int height, HFONT font, DWORD ex_style = 0);
// The system's reason for the last failure, as a line.
std::string last_error_line();
// The window's text in UTF-8.
std::string window_text(HWND hwnd);

}  // namespace kiv::wingui
