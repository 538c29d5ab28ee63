#pragma once
// The console's dispatcher port on Qt: work for the window's thread goes to
// the main window as a queued call, blocking for call() (the worker waits for
// the answer) and not for post().
#include <QObject>

#include "console/gui_dispatcher.hpp"

namespace kiv::gui {

class QtDispatcher final : public console::GuiDispatcher {
public:
    // `context` lives on the window's thread; queued work runs in its event loop.
    explicit QtDispatcher(QObject& context) : context_(context) {}

    void call(const std::function<void()>& work) override;
    void post(std::function<void()> work) override;
    void wait_until(const std::function<bool()>& done) override;

private:
    QObject& context_;
};

}  // namespace kiv::gui
