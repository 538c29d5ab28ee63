/*
 * Holds the main window's contents as two constant tables, one of group boxes and one of controls,
 * and gives read access to them. A control belongs to a box by carrying that box's name, so
 * renaming a box means changing its controls' rows too. Button names are also the keys by which
 * Form1 finds a handler, so they have to agree with the table there.
 */
#include "console/form_layout.hpp"

namespace kiv::console {

namespace {

constexpr GroupBox kGroups[] = {
    {"grb_msg", "Message"},          {"grb_ver_info", "Version Info"}, {"grb_comm", "Command"},
    {"GroupBox1", "Device Control"}, {"GroupBox2", "Image"},           {"GroupBox3", "GroupBox3"},
};

using K = ControlKind;
// Values are positional: group, name, kind, caption, read_only, tag. Omitted ones at the end take
// their defaults, which is why the Button8 row spells out false in order to reach its tag.
constexpr Control kControls[] = {
    {"grb_msg", "Memo1", K::memo, "", true},
    {"grb_msg", "Button3", K::button, "Clear"},
    {"grb_ver_info", "lab_boot", K::label, "Boot code"},
    {"grb_ver_info", "edt_boot", K::edit, "", true},
    {"grb_ver_info", "lab_normal", K::label, "Normal Code"},
    {"grb_ver_info", "edt_normal", K::edit, "", true},
    {"grb_ver_info", "lab_update", K::label, "Update Code"},
    {"grb_ver_info", "edt_update", K::edit, "", true},
    {"grb_comm", "btn_ver_info", K::button, "Version InFo"},
    {"grb_comm", "btn_get_header", K::button, "Get Header"},
    {"grb_comm", "btn_get_model_cfg", K::button, "Get Model Config"},
    {"grb_comm", "btn_set_model_cfg", K::button, "Set Model Config"},
    {"grb_comm", "btn_get_cali_info", K::button, "Get Cali"},
    {"grb_comm", "btn_set_cali_info", K::button, "Set Cali"},
    {"grb_comm", "Button8", K::button, "FW Update Normal", false, 0x3008},
    {"grb_comm", "Button15", K::button, "FW Update Builder"},
    {"GroupBox1", "Button9", K::button, "Set Normal"},
    {"GroupBox1", "Button10", K::button, "Set Update"},
    {"GroupBox1", "Button11", K::button, "Get Mode"},
    {"GroupBox1", "Button1", K::button, "Suspend Mode"},
    {"GroupBox1", "Button2", K::button, "Leave Suspend"},
    {"GroupBox1", "Button14", K::button, "I2C Test"},
    {"GroupBox2", "img_cam_l", K::image, ""},
    {"GroupBox2", "img_cam_r", K::image, ""},
    {"GroupBox2", "btn_get_raw_img", K::button, "Get raw Img"},
    {"GroupBox3", "Label1", K::label, "Module:"},
    {"GroupBox3", "Edit1", K::edit, "Edit1"},
    {"GroupBox3", "bin2txt", K::button, "bin2txt"},
    {"", "btn_rst", K::button, "Reset"},
};

}  // namespace

// The span refers to a constant table that lives as long as the program, so callers may keep it.
std::span<const GroupBox> form1_groups() { return kGroups; }

std::span<const Control> form1_controls() { return kControls; }

// Searches the rows in order and compares whole names. Callers must handle null; FormCloseQuery,
// for one, then shows the button's name in place of its caption.
const Control* form1_control(std::string_view name) {
    for (const auto& c : kControls)
        if (c.name == name) return &c;
    return nullptr;
}

}  // namespace kiv::console
