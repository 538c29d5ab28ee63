// Which handler each button of the main window runs. A command joins the
// console by adding its line here; buttons without a line stay disabled.
#include <algorithm>
#include <array>

#include "console/form1.hpp"

namespace kiv::console {

namespace {

struct Button {
    std::string_view name;
    bool command;  // disabled while a command runs
    void (*press)(Form1&);
};

constexpr Button kButtons[] = {
    {"Button3", false, [](Form1& f) { f.Button3Click(); }},
    {"btn_rst", true, [](Form1& f) { f.btn_rstClick(); }},
    {"Button9", true, [](Form1& f) { f.Button9Click(); }},
    {"Button10", true, [](Form1& f) { f.Button10Click(); }},
    {"Button11", true, [](Form1& f) { f.Button11Click(); }},
    {"btn_ver_info", true, [](Form1& f) { f.btn_ver_infoClick(); }},
    {"btn_get_header", true, [](Form1& f) { f.btn_get_headerClick(); }},
    {"btn_get_cali_info", true, [](Form1& f) { f.btn_get_cali_infoClick(); }},
    {"btn_set_cali_info", true, [](Form1& f) { f.btn_set_cali_infoClick(); }},
    {"Button1", true, [](Form1& f) { f.Button1Click(); }},
    {"Button2", true, [](Form1& f) { f.Button2Click(); }},
    {"Button14", true, [](Form1& f) { f.Button14Click(); }},
    {"btn_get_raw_img", true, [](Form1& f) { f.btn_get_raw_imgClick(); }},
    {"Button8", true, [](Form1& f) { f.Button8Click(ops::UpdateKind::normal_code); }},
    {"Button15", true, [](Form1& f) { f.Button8Click(ops::UpdateKind::flash_layout); }},
    {"btn_get_model_cfg", true, [](Form1& f) { f.btn_get_model_cfgClick(); }},
    {"btn_set_model_cfg", true, [](Form1& f) { f.btn_set_model_cfgClick(); }},
    {"bin2txt", true, [](Form1& f) { f.bin2txtClick(); }},
};

const Button* find(std::string_view name) {
    for (const auto& b : kButtons)
        if (b.name == name) return &b;
    return nullptr;
}

}  // namespace

bool Form1::click(std::string_view button) {
    const Button* b = find(button);
    if (!b) return false;
    if (!b->command) {
        b->press(*this);
        return true;
    }
    return runner_.run([&] { b->press(*this); });
}

bool Form1::has_handler(std::string_view button) { return find(button) != nullptr; }

bool Form1::is_command_button(std::string_view button) {
    const Button* b = find(button);
    return b && b->command;
}

std::vector<std::string_view> Form1::handled_buttons() {
    std::vector<std::string_view> names;
    for (const auto& b : kButtons) names.push_back(b.name);
    return names;
}

}  // namespace kiv::console
