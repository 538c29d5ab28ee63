#pragma once
// What the windows hold: captions, sizes and the group box of every control.
// The Qt console builds its windows from this; the terminal tool takes the
// initial captions from it.
#include <span>
#include <string_view>

namespace kiv::console {

enum class ControlKind { memo, button, label, edit, image };

struct GroupBox {
    std::string_view name;
    std::string_view caption;
};

struct Control {
    std::string_view group;  // empty: directly on the window
    std::string_view name;
    ControlKind kind;
    std::string_view caption;  // a button's or label's caption, an edit's initial text
    bool read_only = false;    // edits and memos
    int tag = 0;
};

struct WindowSize {
    int width;
    int height;
};

inline constexpr std::string_view kForm1Caption = "Form1";
// The main window's first size: on a 1024 x 768 screen it fits with its title
// bar and the desktop's panel; the layout shrinks further, down to its least size.
inline constexpr WindowSize kForm1Size{1000, 680};
inline constexpr std::string_view kForm2Caption = "Model config";
inline constexpr WindowSize kForm2ClientSize{396, 415};  // fixed dialog border
inline constexpr std::string_view kForm3Caption = "Form3";
inline constexpr WindowSize kForm3Size{412, 480};
inline constexpr WindowSize kCamImageSize{640, 24};  // each image line shown three rows high

// Main window group boxes, in the order they are laid out.
std::span<const GroupBox> form1_groups();
// Main window controls, grouped by box in layout order.
std::span<const Control> form1_controls();
// The control of that name, or null.
const Control* form1_control(std::string_view name);

}  // namespace kiv::console
