#include "qt_dispatcher.hpp"

#include <QCoreApplication>
#include <QThread>
#include <exception>

namespace kiv::gui {

void QtDispatcher::call(const std::function<void()>& work) {
    if (QThread::currentThread() == context_.thread()) {
        work();
        return;
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        &context_,
        [&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure) std::rethrow_exception(failure);
}

void QtDispatcher::post(std::function<void()> work) {
    QMetaObject::invokeMethod(&context_, std::move(work), Qt::QueuedConnection);
}

void QtDispatcher::wait_until(const std::function<bool()>& done) {
    // The event loop may have ended already (the program is closing): handle
    // the events here until the worker's last call has come in.
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace kiv::gui
