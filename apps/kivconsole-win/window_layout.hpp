#pragma once
// Where the main window's group boxes and controls sit, in client pixels:
// the layout table's controls box by box, in the same grid as the Qt console
// (the message box on the left above the image box, the version, command,
// device and module boxes stacked on the right, Reset below). Toolkit-free.
#include <string_view>
#include <vector>

#include "console/form_layout.hpp"

namespace kiv::wingui {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
};

struct PlacedBox {
    const console::GroupBox* box;
    Rect rect;
};

struct PlacedControl {
    const console::Control* control;
    Rect rect;
};

struct Form1Layout {
    console::WindowSize client;  // the window's inside: wider than asked when the cells need it
    std::vector<PlacedBox> boxes;
    std::vector<PlacedControl> controls;  // every control of the layout table, in its order
    Rect progress;                        // the progress bar beside the memo
    Rect progress_text;                   // its percentage and step
};

// Buttons a row inside a box, as in the Qt console.
inline constexpr int kButtonsPerRow = 4;
inline constexpr int kRowGap = 6;
inline constexpr int kMargin = 8;

// What the captions need, as the window measures them in its fonts.
struct CellSize {
    int min_width = 0;  // the widest button or label caption
    int height = 25;    // a row: a button, an edit, the tallest label
};

Form1Layout layout_form1(console::WindowSize client, CellSize cell = {});

}  // namespace kiv::wingui
