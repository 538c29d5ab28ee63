#include "console/form1.hpp"

#include <array>

namespace kiv::console {

Form1::Form1(UiPort& ui, ops::Session& session, Options options)
    : ui_(ui), session_(session), options_(options), runner_(ui, session), log_memo_(ui.memo(Window::main)) {}

Form1::~Form1() { session_.log().detach_memo(); }

void Form1::FormCreate() {
    session_.log().attach_memo(&log_memo_);
    ClearCamImages();
    if (options_.start_timer) ui_.start_timer(kTimer1IntervalMs);
}

void Form1::Timer1Timer() {
    ui_.stop_timer();
    click("btn_rst");
}

void Form1::ClearCamImages() {
    static constexpr std::array<std::uint8_t, kCamPixels> black{};
    ui_.draw_cam_image("img_cam_l", black);
    ui_.draw_cam_image("img_cam_r", black);
}

void Form1::Button3Click() { ui_.memo(Window::main).clear(); }

}  // namespace kiv::console
