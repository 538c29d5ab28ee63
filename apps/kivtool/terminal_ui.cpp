/*
 * Stands in for the console's windows: handlers call it as their UI, and what they show becomes
 * printed lines or values kept in maps. A control's text is stored and printed in one step and can
 * be read back later, while a drawn image is only stored. Lines for the main window go straight to
 * the output's outcome memo; those of the two text windows gather here until the window is shown.
 */
#include "terminal_ui.hpp"

#include "console/form_layout.hpp"

namespace kiv::tool {

TerminalUi::TerminalUi(ToolOutput& out) : out_(out) {
    // Controls without a caption are skipped, since text() gives an empty string for an unknown
    // name anyway.
    for (const auto& c : console::form1_controls())
        if (!c.caption.empty()) texts_.emplace(std::string(c.name), std::string(c.caption));
}

Memo& TerminalUi::memo(console::Window window) {
    switch (window) {
        case console::Window::model_config: return model_config_memo_;
        case console::Window::message: return message_memo_;
        case console::Window::main: break;
    }
    // Outcome lines leave at once; the text windows' memos wait until they are shown.
    return out_.outcome_memo();
}

void TerminalUi::set_text(std::string_view control, std::string_view text) {
    texts_.insert_or_assign(std::string(control), std::string(text));
    std::string line(control);
    line += ": ";
    line += text;
    out_.print_line(line);
}

std::string TerminalUi::text(std::string_view control) const {
    auto it = texts_.find(control);
    return it == texts_.end() ? std::string() : it->second;
}

void TerminalUi::draw_cam_image(std::string_view control, console::GreyImage grey) {
    // Replaces the control's earlier image, so a pointer obtained from image() shows the new bytes
    // after the next draw.
    images_.insert_or_assign(std::string(control), std::vector<std::uint8_t>(grey.begin(), grey.end()));
}

const std::vector<std::uint8_t>* TerminalUi::image(std::string_view control) const {
    auto it = images_.find(control);
    return it == images_.end() ? nullptr : &it->second;
}

std::optional<std::filesystem::path> TerminalUi::pick_file(const console::OpenFileDialog&) {
    // The dialog's details are ignored, so files must be queued in the order the handlers ask for
    // them.
    if (files_.empty()) return std::nullopt;
    auto file = files_.front();
    files_.pop_front();
    return file;
}

console::MessageAnswer TerminalUi::message_box(const console::MessageBoxRequest& box) {
    std::string line;
    if (!box.caption.empty()) {
        line += box.caption;
        line += ": ";
    }
    line += box.text;
    out_.print_line(line);
    return console::MessageAnswer::ok;
}

void TerminalUi::show_model_config_window() {
    if (print_model_config_) print_memo(model_config_memo_);
}

void TerminalUi::show_message_window() { print_memo(message_memo_); }

void TerminalUi::print_memo(const MemoText& memo) {
    const auto& lines = memo.lines();
    std::size_t n = lines.size();
    // Lines "a", "b", "" print as two lines; of "a", "", "" only the last is dropped, so a
    // deliberate blank line stays.
    if (n > 0 && lines.back().empty()) --n;  // the empty line after the last break
    for (std::size_t i = 0; i < n; ++i) out_.print_line(lines[i]);
}

}  // namespace kiv::tool
