#include "progress_feed.hpp"

#include <QThread>

#include "form1_window.hpp"
#include "qt_text.hpp"

namespace kiv::gui {

ProgressFeed::ProgressFeed(Form1Window& window)
    : window_(window), feed_([this](const console::ProgressState& state) { show(state); }) {}

void ProgressFeed::show(const console::ProgressState& state) {
    if (QThread::currentThread() == window_.thread()) {
        draw(state);
        return;
    }
    // Queued after every earlier call of the command: the bar never goes back,
    // and end() (which the command's end queues later still) hides it last.
    QMetaObject::invokeMethod(
        &window_, [this, state] { draw(state); }, Qt::QueuedConnection);
}

void ProgressFeed::draw(const console::ProgressState& state) {
    if (!state.shown) {
        window_.show_progress(false);
        shown_ = false;
        return;
    }
    if (!shown_) window_.show_progress(true);
    shown_ = true;
    if (state.busy)
        window_.show_busy(qstr(state.step));
    else
        window_.set_progress(state.percent, qstr(state.step));
}

}  // namespace kiv::gui
