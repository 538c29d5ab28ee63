// Which handler each button of the main window runs. A command joins the
// console by adding its line here; buttons without a line stay disabled.
#include <algorithm>
#include <array>
#include <string>

#include "console/form1.hpp"
#include "console/form_layout.hpp"

namespace kiv::console {

namespace {

// What a command that writes to the module is doing, and what stopping it at
// its next safe point leaves; the question before the window closes says both.
struct Writing {
    // Follows the button's caption and " is running: " in the question, so it is a clause with no
    // capital and no full stop.
    std::string_view doing;
    // Whole sentences, placed after the general promise about the safe point and before the final
    // question.
    std::string_view stopping_leaves;
};

constexpr Writing kReset{"the module is being reset",
                         "The reset has been sent; the console stops waiting for the module to come back."};
constexpr Writing kToNormal{"the module is switching to normal mode",
                            "The module may be left in update mode until it is switched again."};
constexpr Writing kToUpdate{"the module is switching to update mode",
                            "The module may be left in normal mode until it is switched again."};
constexpr Writing kUpdate{
    "a firmware update is writing to the module",
    "The update ends between two steps: the module may be left in update mode or with part "
    "of the new firmware, and the update must be run again before the module is used."};
constexpr Writing kSetCali{
    "the calibration information is being written to the module",
    "Before the write the module keeps its calibration as it was; a write under way is "
    "finished first."};
constexpr Writing kSetModelCfg{
    "the model configuration is being written to the module",
    "Before the write the module keeps its configuration as it was; a write under way "
    "is finished first."};

// A row ties a control's name to its handler. press is a plain function pointer, so the lambdas in
// the table capture nothing and receive the form as their argument.
struct Button {
    std::string_view name;
    bool command;  // disabled while a command runs
    void (*press)(Form1&);
    const Writing* writes = nullptr;  // none: the command only reads from the module
};

// Rows that stop before the fourth value have a null writes, so closing the window during them
// asks nothing. Button8 and Button15 share one handler and differ in the update kind they pass;
// both warn with kUpdate.
constexpr Button kButtons[] = {
    {"Button3", false, [](Form1& f) { f.Button3Click(); }},
    {"btn_rst", true, [](Form1& f) { f.btn_rstClick(); }, &kReset},
    {"Button9", true, [](Form1& f) { f.Button9Click(); }, &kToNormal},
    {"Button10", true, [](Form1& f) { f.Button10Click(); }, &kToUpdate},
    {"Button11", true, [](Form1& f) { f.Button11Click(); }},
    {"btn_ver_info", true, [](Form1& f) { f.btn_ver_infoClick(); }},
    {"btn_get_header", true, [](Form1& f) { f.btn_get_headerClick(); }},
    {"btn_get_cali_info", true, [](Form1& f) { f.btn_get_cali_infoClick(); }},
    {"btn_set_cali_info", true, [](Form1& f) { f.btn_set_cali_infoClick(); }, &kSetCali},
    {"Button1", true, [](Form1& f) { f.Button1Click(); }},
    {"Button2", true, [](Form1& f) { f.Button2Click(); }},
    {"Button14", true, [](Form1& f) { f.Button14Click(); }},
    {"btn_get_raw_img", true, [](Form1& f) { f.btn_get_raw_imgClick(); }},
    {"Button8", true, [](Form1& f) { f.Button8Click(ops::UpdateKind::normal_code); }, &kUpdate},
    {"Button15", true, [](Form1& f) { f.Button8Click(ops::UpdateKind::flash_layout); }, &kUpdate},
    {"btn_get_model_cfg", true, [](Form1& f) { f.btn_get_model_cfgClick(); }},
    {"btn_set_model_cfg", true, [](Form1& f) { f.btn_set_model_cfgClick(); }, &kSetModelCfg},
    {"bin2txt", true, [](Form1& f) { f.bin2txtClick(); }},
};

// The result points into the constant table, so it stays valid for the whole run and click can
// hand it to a worker. Names must match exactly; null means the button has no row.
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
    // Checked before running_ changes, so a refused click does not overwrite the name of the
    // command under way.
    if (runner_.busy()) return false;
    // Set before run, because without a dispatcher run returns only after command_finished has
    // cleared the name; set afterwards, it would stay behind with nothing running.
    running_ = b->name;
    window_ui_.command_started(running_);
    return runner_.run([this, b] { b->press(*this); }, [this] { command_finished(); });
}

// With nothing running the window may close at once. During a command the first agreed request
// raises the stop and still answers false, and later ones are refused without asking again. For
// Button8 the question begins "FW Update Normal is running: a firmware update is writing to the
// module."
bool Form1::FormCloseQuery() {
    if (!runner_.busy()) return true;
    if (close_pending_) return false;  // already stopping: the window closes when the command returns
    if (const Button* b = find(running_); b && b->writes) {
        const Control* control = form1_control(running_);
        std::string text = control ? std::string(control->caption) : running_;
        text += " is running: " + std::string(b->writes->doing) +
                ".\n\nClosing the window stops it at its next safe point; no step is cut short. " +
                std::string(b->writes->stopping_leaves) + "\n\nStop it and close the window?";
        // Declining leaves close_pending_ unset, so the command goes on and the next attempt to
        // close asks again.
        if (window_ui_.message_box({text, "", MessageButtons::ok_cancel}) != MessageAnswer::ok) return false;
        // In that case command_finished has already run and seen no pending close; setting the
        // flag now would make some later command close the window when it ends.
        if (!runner_.busy()) return true;  // it ended while the question was open
    }
    close_pending_ = true;
    session_.request_stop();
    return false;
}

bool Form1::has_handler(std::string_view button) { return find(button) != nullptr; }

// False for Button3, which has a handler but may be pressed while a command runs, and for names
// without a row.
bool Form1::is_command_button(std::string_view button) {
    const Button* b = find(button);
    return b && b->command;
}

bool Form1::is_writing_command(std::string_view button) {
    const Button* b = find(button);
    return b && b->writes;
}

// The names come in table order and refer to string literals, so they stay valid after the vector
// is gone.
std::vector<std::string_view> Form1::handled_buttons() {
    std::vector<std::string_view> names;
    for (const auto& b : kButtons) names.push_back(b.name);
    return names;
}

}  // namespace kiv::console
