#include "window_layout.hpp"

#include <algorithm>

namespace kiv::wingui {

namespace {

constexpr int kBoxTop = 20;    // room for the box's caption
constexpr int kBoxInset = 10;  // left, right and bottom padding inside a box

enum class Column { left, right };
struct Place {
    std::string_view group;
    Column column;
};
// Top to bottom in each column; the message box takes what the left column leaves.
constexpr Place kPlaces[] = {
    {"grb_msg", Column::left},   {"GroupBox2", Column::left},  {"grb_ver_info", Column::right},
    {"grb_comm", Column::right}, {"GroupBox1", Column::right}, {"GroupBox3", Column::right},
};

const console::GroupBox* find_group(std::string_view name) {
    for (const auto& g : console::form1_groups())
        if (g.name == name) return &g;
    return nullptr;
}

// Lays out one box's controls from its top-left inner corner; returns the height used.
// With `memo_height` the memo (and the progress row under it) take that much.
int place_box_controls(std::string_view group, int x, int y, int width, int memo_height, int row_height,
                       Form1Layout& out) {
    const int row_pitch = row_height + kRowGap;
    const int cell = (width - (kButtonsPerRow - 1) * kRowGap) / kButtonsPerRow;
    auto cell_x = [&](int column) { return x + column * (cell + kRowGap); };
    int row_y = y, column = 0;
    auto next_row = [&] {
        if (column > 0) row_y += row_pitch;
        column = 0;
    };
    for (const auto& c : console::form1_controls()) {
        if (c.group != group) continue;
        switch (c.kind) {
            case console::ControlKind::memo: {
                next_row();
                const int memo = std::max(row_height, memo_height - row_pitch);
                out.controls.push_back({&c, {x, row_y, width, memo}});
                row_y += memo + kRowGap;
                out.progress = {x, row_y, cell * 2 + kRowGap, row_height};
                out.progress_text = {cell_x(2), row_y, width - (cell_x(2) - x), row_height};
                row_y += row_pitch;
                break;
            }
            case console::ControlKind::image:
                next_row();
                out.controls.push_back(
                    {&c, {x, row_y, console::kCamImageSize.width, console::kCamImageSize.height}});
                row_y += std::max(row_height, console::kCamImageSize.height) + kRowGap;
                break;
            case console::ControlKind::label:
                next_row();
                out.controls.push_back({&c, {cell_x(column), row_y, cell, row_height}});
                ++column;
                break;
            case console::ControlKind::edit:
                out.controls.push_back({&c, {cell_x(column), row_y, x + width - cell_x(column), row_height}});
                row_y += row_pitch;
                column = 0;
                break;
            case console::ControlKind::button:
                out.controls.push_back({&c, {cell_x(column), row_y, cell, row_height}});
                if (++column == kButtonsPerRow) next_row();
                break;
        }
    }
    next_row();
    return row_y - y - kRowGap;
}

}  // namespace

Form1Layout layout_form1(console::WindowSize client, CellSize cell) {
    Form1Layout out;
    const int row_height = std::max(cell.height, 1);
    const int row_pitch = row_height + kRowGap;
    // The left column is as wide as a camera image in its box; the right one takes the rest,
    // and the window grows where its cells need more.
    const int left_width = console::kCamImageSize.width + 2 * kBoxInset;
    const int right_x = kMargin + left_width + kMargin;
    const int right_needed = kButtonsPerRow * cell.min_width + (kButtonsPerRow - 1) * kRowGap + 2 * kBoxInset;
    const int right_width = std::max(right_needed, client.width - right_x - kMargin);
    client.width = right_x + right_width + kMargin;
    out.client = client;
    const int reset_y = client.height - kMargin - row_height;

    // Measure the boxes of fixed height first: everything but the message box.
    auto box_height = [](int content) { return kBoxTop + content + kBoxInset; };
    Form1Layout scratch;
    int left_fixed = 0;
    for (const auto& place : kPlaces)
        if (place.column == Column::left && place.group != "grb_msg")
            left_fixed += box_height(place_box_controls(place.group, 0, 0, left_width - 2 * kBoxInset, 0,
                                                        row_height, scratch)) +
                          kMargin;
    const int msg_height = std::max(box_height(3 * row_pitch), reset_y - kMargin - kMargin - left_fixed);

    int left_y = kMargin, right_y = kMargin;
    for (const auto& place : kPlaces) {
        const console::GroupBox* group = find_group(place.group);
        if (!group) continue;
        const bool left = place.column == Column::left;
        const int x = left ? kMargin : right_x;
        const int width = left ? left_width : right_width;
        int& y = left ? left_y : right_y;
        const bool memo_box = place.group == "grb_msg";
        const std::size_t box_index = out.boxes.size();
        out.boxes.push_back({group, {}});
        const int content =
            place_box_controls(place.group, x + kBoxInset, y + kBoxTop, width - 2 * kBoxInset,
                               memo_box ? msg_height - kBoxTop - kBoxInset - row_pitch : 0, row_height, out);
        const int height = memo_box ? msg_height : box_height(content);
        out.boxes[box_index].rect = {x, y, width, height};
        y += height + kMargin;
    }
    // The controls directly on the window: below the boxes, on the left.
    for (const auto& c : console::form1_controls())
        if (c.group.empty())
            out.controls.push_back({&c, {kMargin, reset_y, std::max(100, cell.min_width), row_height}});
    return out;
}

}  // namespace kiv::wingui
