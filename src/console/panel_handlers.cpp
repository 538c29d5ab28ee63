// The device panel's and the image panel's buttons: each runs its operation
// on the console's session and shows the outcome (console/form1_buttons.cpp
// lists which button runs which handler).
#include "console/camera_image_command.hpp"
#include "console/form1.hpp"
#include "console/header_command.hpp"
#include "console/i2c_test_command.hpp"
#include "console/mode_commands.hpp"
#include "console/reset_command.hpp"
#include "console/suspend_commands.hpp"
#include "console/version_info_command.hpp"

namespace kiv::console {

void Form1::btn_rstClick() {
    reset_result_ =
        reset_command(ui_, kResetProductId, session_) ? ResetResult::succeeded : ResetResult::failed;
}
void Form1::btn_ver_infoClick() { version_info_command(ui_, session_); }
void Form1::btn_get_headerClick() { get_header_command(ui_, nullptr, session_); }
void Form1::Button9Click() { switch_mode_command(ui_, ops::ModeTarget::normal, session_); }
void Form1::Button10Click() { switch_mode_command(ui_, ops::ModeTarget::update, session_); }
void Form1::Button11Click() { get_mode_command(ui_, session_); }
void Form1::Button1Click() { suspend_command(ui_, session_); }
void Form1::Button2Click() { leave_suspend_command(ui_, session_); }
void Form1::Button14Click() { i2c_test_command(ui_, session_); }
void Form1::btn_get_raw_imgClick() { get_raw_image_command(ui_, session_); }

}  // namespace kiv::console
