// The Windows console's toolkit-free parts: where the main window's controls
// sit and the open-file dialog's filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/form_layout.hpp"
#include "file_filter.hpp"
#include "window_layout.hpp"

namespace kiv::wingui {
namespace {

// The main window's layout at the window's own size.
class WinConsoleLayout : public ::testing::Test {
protected:
    static bool overlap(const Rect& a, const Rect& b) {
        return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
    }
    static bool inside(const Rect& inner, const Rect& outer) {
        return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() &&
               inner.bottom() <= outer.bottom();
    }
    const Rect& at(std::string_view name) const {
        for (const auto& p : layout.controls)
            if (p.control->name == name) return p.rect;
        throw std::out_of_range(std::string(name));
    }
    const Rect& box(std::string_view name) const {
        for (const auto& p : layout.boxes)
            if (p.box->name == name) return p.rect;
        throw std::out_of_range(std::string(name));
    }

    const console::WindowSize client = console::kForm1Size;
    const Form1Layout layout = layout_form1(client);
};

TEST_F(WinConsoleLayout, PlacesEveryControlOnceInItsBoxWithoutOverlaps) {
    // The window's own cells, and captions that need wider and taller ones (large fonts).
    for (const CellSize cell : {CellSize{}, CellSize{.min_width = 140, .height = 34}}) {
        SCOPED_TRACE(::testing::Message() << "cells " << cell.min_width << "x" << cell.height);
        const Form1Layout l = layout_form1(client, cell);
        const Rect inside_window{0, 0, l.client.width, l.client.height};
        EXPECT_GE(l.client.width, client.width);
        EXPECT_EQ(l.client.height, client.height);
        auto box_of = [&](std::string_view name) {
            for (const auto& p : l.boxes)
                if (p.box->name == name) return p.rect;
            return Rect{};
        };
        std::set<std::string_view> placed;
        for (const auto& p : l.controls) {
            EXPECT_TRUE(placed.insert(p.control->name).second) << p.control->name << " placed twice";
            EXPECT_GT(p.rect.height, 0) << p.control->name;
            EXPECT_TRUE(inside(p.rect, inside_window)) << p.control->name;
            if (p.control->group.empty()) continue;
            EXPECT_TRUE(inside(p.rect, box_of(p.control->group))) << p.control->name;
            if (p.control->kind == console::ControlKind::button ||
                p.control->kind == console::ControlKind::label) {
                EXPECT_GE(p.rect.width, cell.min_width) << p.control->name;
            }
            if (p.control->kind != console::ControlKind::memo &&
                p.control->kind != console::ControlKind::image) {
                EXPECT_GE(p.rect.height, cell.height) << p.control->name;
            }
        }
        for (const auto& c : console::form1_controls()) EXPECT_EQ(placed.count(c.name), 1u) << c.name;
        EXPECT_EQ(l.boxes.size(), console::form1_groups().size());

        for (std::size_t i = 0; i < l.controls.size(); ++i)
            for (std::size_t j = i + 1; j < l.controls.size(); ++j)
                EXPECT_FALSE(overlap(l.controls[i].rect, l.controls[j].rect))
                    << l.controls[i].control->name << " and " << l.controls[j].control->name;
        for (std::size_t i = 0; i < l.boxes.size(); ++i) {
            EXPECT_TRUE(inside(l.boxes[i].rect, inside_window)) << l.boxes[i].box->name;
            for (std::size_t j = i + 1; j < l.boxes.size(); ++j)
                EXPECT_FALSE(overlap(l.boxes[i].rect, l.boxes[j].rect))
                    << l.boxes[i].box->name << " and " << l.boxes[j].box->name;
        }
        // The progress bar and its text sit in the message box, clear of every control.
        for (const Rect& r : {l.progress, l.progress_text}) {
            EXPECT_TRUE(inside(r, box_of("grb_msg")));
            for (const auto& p : l.controls) EXPECT_FALSE(overlap(r, p.rect)) << p.control->name;
        }
    }
}

TEST_F(WinConsoleLayout, KeepsTheQtConsolesGrid) {
    // Message box over the image box on the left; the four others stacked on the right.
    EXPECT_EQ(box("grb_msg").x, box("GroupBox2").x);
    EXPECT_LT(box("grb_msg").bottom(), box("GroupBox2").y);
    EXPECT_LT(box("grb_msg").right(), box("grb_ver_info").x);
    for (const auto& [upper, lower] :
         {std::pair{"grb_ver_info", "grb_comm"}, std::pair{"grb_comm", "GroupBox1"},
          std::pair{"GroupBox1", "GroupBox3"}}) {
        EXPECT_EQ(box(upper).x, box(lower).x) << lower;
        EXPECT_LT(box(upper).bottom(), box(lower).y) << lower;
    }
    // Four buttons a row: the fifth command starts the second row under the first.
    EXPECT_EQ(at("btn_ver_info").y, at("btn_set_model_cfg").y);
    EXPECT_LT(at("btn_ver_info").x, at("btn_get_header").x);
    EXPECT_EQ(at("btn_get_cali_info").x, at("btn_ver_info").x);
    EXPECT_GT(at("btn_get_cali_info").y, at("btn_ver_info").y);
    EXPECT_EQ(at("Button15").y, at("btn_get_cali_info").y);
    // A label starts its row, its edit fills the rest of it.
    EXPECT_EQ(at("lab_boot").y, at("edt_boot").y);
    EXPECT_LT(at("lab_boot").right(), at("edt_boot").x);
    EXPECT_EQ(at("edt_boot").right(), at("edt_normal").right());
    EXPECT_GT(at("lab_normal").y, at("lab_boot").y);
    // The camera images at their shown size, the memo the tallest control, Reset below every box.
    for (const char* image : {"img_cam_l", "img_cam_r"}) {
        EXPECT_EQ(at(image).width, 640) << image;
        EXPECT_EQ(at(image).height, 24) << image;
    }
    EXPECT_LT(at("img_cam_l").bottom(), at("img_cam_r").y);
    EXPECT_GT(at("Memo1").height, 250);
    for (const auto& b : layout.boxes) EXPECT_LT(b.rect.bottom(), at("btn_rst").y) << b.box->name;
}

TEST(WinConsoleFileFilter, GivesEachTextAndPatternItsOwnEndAndEndsTheList) {
    using namespace std::string_literals;
    struct Case {
        std::string_view filter;
        std::string expected;
    };
    const Case cases[] = {
        {"Bin files(*.bin)|*.bin|All files(*.*)|*.*", "Bin files(*.bin)\0*.bin\0All files(*.*)\0*.*\0\0"s},
        {"Txt files(*.txt)|*.txt", "Txt files(*.txt)\0*.txt\0\0"s},
        // A text without its pattern: every file, rather than pairs shifted by one.
        {"Logs", "Logs\0*.*\0\0"s},
        {"", "\0"s},
    };
    for (const auto& c : cases) EXPECT_EQ(open_dialog_filter(c.filter), c.expected) << c.filter;
}

}  // namespace
}  // namespace kiv::wingui
