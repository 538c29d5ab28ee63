#include "console/form1.hpp"

#include <array>

#include "console/reset_command.hpp"
#include "log/log.hpp"

namespace kiv::console {

Form1::Form1(UiPort& ui, Options options)
    : ui_(ui), options_(options), runner_(ui), log_memo_(ui.memo(Window::main)) {}

Form1::~Form1() { log_detach_memo(); }

void Form1::FormCreate() {
    log_attach_memo(&log_memo_);
    ClearCamImages();
    if (options_.start_timer) ui_.start_timer(kTimer1IntervalMs);
}

void Form1::Timer1Timer() {
    ui_.stop_timer();
    click("btn_rst");
}

void Form1::btn_rstClick() { reset_command(ui_, kResetProductId); }

void Form1::ClearCamImages() {
    static constexpr std::array<std::uint8_t, kCamPixels> black{};
    ui_.draw_cam_image("img_cam_l", black);
    ui_.draw_cam_image("img_cam_r", black);
}

void Form1::Button3Click() { ui_.memo(Window::main).clear(); }

}  // namespace kiv::console
