/*
 * Wraps another UiPort and its memos so that each operation runs as a lambda handed to
 * GuiDispatcher::call. The lambdas capture parameters and locals by reference, which holds only
 * because call returns after the lambda has run; a dispatcher that merely queued the work would
 * leave them dangling. Results travel back through a local that the lambda fills and the worker
 * then returns.
 */
#include "console/marshalled_ui.hpp"

namespace kiv::console {

std::size_t MarshalledMemo::caret_line() const {
    std::size_t line = 0;
    gui_.call([&] { line = memo_.caret_line(); });
    return line;
}

void MarshalledMemo::replace_line(std::size_t y, std::string_view text) {
    gui_.call([&] { memo_.replace_line(y, text); });
}

void MarshalledMemo::append_line(std::string_view text) {
    gui_.call([&] { memo_.append_line(text); });
}

void MarshalledMemo::clear() {
    gui_.call([&] { memo_.clear(); });
}

// The window's memos are looked up here once, directly and not through the dispatcher, and kept as
// references. The window's UI port, its memos and the dispatcher must therefore outlive this
// object.
MarshalledUi::MarshalledUi(UiPort& window_ui, GuiDispatcher& gui)
    : ui_(window_ui),
      gui_(gui),
      memos_{MarshalledMemo(window_ui.memo(Window::main), gui),
             MarshalledMemo(window_ui.memo(Window::model_config), gui),
             MarshalledMemo(window_ui.memo(Window::message), gui)} {}

// The enumerator's value is the array index, so the Window values must match the order of the
// constructor's list: main, model_config, message. Nothing is dispatched here, as the returned
// wrapper dispatches its own calls.
Memo& MarshalledUi::memo(Window window) { return memos_[static_cast<std::size_t>(window)]; }

void MarshalledUi::set_text(std::string_view control, std::string_view text) {
    gui_.call([&] { ui_.set_text(control, text); });
}

std::string MarshalledUi::text(std::string_view control) const {
    std::string t;
    gui_.call([&] { t = ui_.text(control); });
    return t;
}

void MarshalledUi::draw_cam_image(std::string_view control, GreyImage grey) {
    gui_.call([&] { ui_.draw_cam_image(control, grey); });
}

std::optional<std::filesystem::path> MarshalledUi::pick_file(const OpenFileDialog& dialog) {
    std::optional<std::filesystem::path> file;
    gui_.call([&] { file = ui_.pick_file(dialog); });
    return file;
}

MessageAnswer MarshalledUi::message_box(const MessageBoxRequest& box) {
    // Holds cancel until the lambda stores the real answer.
    MessageAnswer answer = MessageAnswer::cancel;
    gui_.call([&] { answer = ui_.message_box(box); });
    return answer;
}

void MarshalledUi::show_model_config_window() {
    gui_.call([&] { ui_.show_model_config_window(); });
}

void MarshalledUi::show_message_window() {
    gui_.call([&] { ui_.show_message_window(); });
}

void MarshalledUi::close_main_window() {
    gui_.call([&] { ui_.close_main_window(); });
}

void MarshalledUi::set_commands_enabled(bool enabled) {
    gui_.call([&] { ui_.set_commands_enabled(enabled); });
}

void MarshalledUi::start_timer(unsigned interval_ms) {
    gui_.call([&] { ui_.start_timer(interval_ms); });
}

void MarshalledUi::stop_timer() {
    gui_.call([&] { ui_.stop_timer(); });
}

void MarshalledUi::show_module_status(std::string_view text) {
    gui_.call([&] { ui_.show_module_status(text); });
}

}  // namespace kiv::console
