/*
 * Sets up the main window's logic, tears it down and handles what follows a command. Handlers go
 * through ui_, which with a dispatcher can be used from the worker, while code on the window's
 * thread uses window_ui_ directly. A command's end arrives in command_finished, which closes the
 * window if a close was pending and otherwise refreshes the module status where that is switched
 * on.
 */
#include "console/form1.hpp"

#include <array>

namespace kiv::console {

namespace {
std::unique_ptr<MarshalledUi> marshalled_ui(UiPort& ui, GuiDispatcher* gui) {
    return gui ? std::make_unique<MarshalledUi>(ui, *gui) : nullptr;
}
}  // namespace

// Members initialise in declaration order, and this relies on it: ui_ needs marshalled_, and
// log_memo_ needs ui_. The runner gets the plain port because it switches the buttons on the
// window's thread.
Form1::Form1(UiPort& ui, ops::Session& session, Options options)
    : window_ui_(ui),
      marshalled_(marshalled_ui(ui, options.gui)),
      ui_(marshalled_ ? static_cast<UiPort&>(*marshalled_) : ui),
      session_(session),
      options_(options),
      runner_(ui, session, options.gui),
      log_memo_(ui_.memo(Window::main)) {}

Form1::~Form1() {
    // A running command may still use this form and write to the log, so it has to end before the
    // memo is detached and destroyed.
    runner_.wait();
    session_.log().detach_memo();
}

void Form1::FormCreate() {
    session_.log().attach_memo(&log_memo_);
    ClearCamImages();
    if (options_.module_status) show_module_status();
    if (options_.start_timer) window_ui_.start_timer(kTimer1IntervalMs);
}

void Form1::Timer1Timer() {
    window_ui_.stop_timer();
    click("btn_rst");
}

void Form1::ClearCamImages() {
    static constexpr std::array<std::uint8_t, kCamPixels> black{};
    ui_.draw_cam_image("img_cam_l", black);
    ui_.draw_cam_image("img_cam_r", black);
}

void Form1::Button3Click() { window_ui_.memo(Window::main).clear(); }

std::optional<ModuleEntry> Form1::module_in_use() const {
    const std::vector<ModuleEntry> present = present_modules();
    if (session_.chosen_device().empty())
        return present.empty() ? std::nullopt : std::optional<ModuleEntry>(present.front());
    return module_at(present, session_.chosen_device());
}

bool Form1::choose_module(const std::string& path) {
    if (runner_.busy()) return false;
    session_.choose_device(path);
    show_module_status();
    return true;
}

void Form1::show_module_status() { window_ui_.show_module_status(module_status_text(module_in_use())); }

void Form1::command_finished() {
    // The name is handed out before it is cleared; click set it when the command started.
    window_ui_.command_finished(running_);
    running_.clear();
    if (close_pending_) {
        close_pending_ = false;
        window_ui_.close_main_window();
        return;
    }
    // A reset or a mode switch may bring the module back under another identifier.
    if (options_.module_status) show_module_status();
}

}  // namespace kiv::console
