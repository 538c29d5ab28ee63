#include "progress_feed.hpp"

#include <QThread>
#include <cmath>

#include "console/form_layout.hpp"
#include "form1_window.hpp"
#include "qt_text.hpp"

namespace kiv::gui {

namespace {
// The firmware update buttons (Normal, Builder) and the mode switch buttons (Set Normal, Set Update).
bool is_update(std::string_view button) { return button == "Button8" || button == "Button15"; }
bool is_switch(std::string_view button) { return button == "Button9" || button == "Button10"; }
}  // namespace

bool ProgressFeed::follows(std::string_view button) { return is_update(button) || is_switch(button); }

void ProgressFeed::begin(std::string_view button) {
    if (!follows(button)) {
        const console::Control* control = console::form1_control(button);
        window_.show_progress(true);
        window_.show_busy(control ? qstr(control->caption) : QString());
        return;
    }
    update_ = is_update(button);
    progress_ = std::make_unique<UpdateProgress>();
    switch_fraction_ = 0;
    switch_step_ =
        button == "Button10" ? QString("Switching to update mode") : QString("Switching to normal mode");
    previous_ = set_progress_sink([this](const ProgressEvent& e) {
        if (previous_) previous_(e);
        take(e);
    });
    window_.show_progress(true);
    window_.set_progress(0, update_ ? QString() : switch_step_);
}

void ProgressFeed::end() {
    if (progress_) {
        set_progress_sink(previous_);
        previous_ = nullptr;
        progress_.reset();
    }
    window_.show_progress(false);
}

void ProgressFeed::show(int percent, const QString& step) {
    if (QThread::currentThread() == window_.thread()) {
        window_.set_progress(percent, step);
        return;
    }
    // Queued after every earlier call of the command: the bar never goes back,
    // and end() (which the command's end queues later still) hides it last.
    Form1Window* window = &window_;
    QMetaObject::invokeMethod(
        window, [window, percent, step] { window->set_progress(percent, step); }, Qt::QueuedConnection);
}

void ProgressFeed::take(const ProgressEvent& e) {
    if (update_) {
        if (!progress_->take(e)) return;
        show(static_cast<int>(std::floor(progress_->fraction() * 100.0)),
             QString::fromStdString(progress_->step()));
        return;
    }
    if (e.kind != ProgressEvent::Kind::tick) return;
    // A mode switch is one wait for the module to restart: creep towards the end.
    switch_fraction_ += (0.95 - switch_fraction_) * 0.01;
    show(static_cast<int>(std::floor(switch_fraction_ * 100.0)), switch_step_);
}

}  // namespace kiv::gui
