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
    std::vector<PlacedBox> boxes;
    std::vector<PlacedControl> controls;  // every control of the layout table, in its order
    Rect progress;                        // the progress bar beside the memo
    Rect progress_text;                   // its percentage and step
};

// Buttons a row inside a box, as in the Qt console.
inline constexpr int kButtonsPerRow = 4;
inline constexpr int kRowHeight = 25;
inline constexpr int kRowGap = 6;
inline constexpr int kMargin = 8;

Form1Layout layout_form1(console::WindowSize client);

}  // namespace kiv::wingui
