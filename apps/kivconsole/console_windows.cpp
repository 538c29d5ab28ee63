/*
 * Wires the Qt windows, the dispatcher, the UI port and the controllers together in the
 * constructor; start then runs FormCreate on form1_ and form2_ and shows the main window in
 * service mode.
 */
#include "console_windows.hpp"

#include <QCoreApplication>

namespace kiv::gui {

// The lambdas given to the windows name controllers that are constructed after them, so no window
// may call one during its own construction.
ConsoleWindows::ConsoleWindows(bool service)
    : service_(service),
      window1_(service, [this](std::string_view button) { form1_.click(button); }),
      window2_([this] { form2_.Button3Click(); }, &window1_),
      window3_([this] { form3_.Button3Click(); }),
      dispatcher_(window1_),
      ui_(window1_, window2_, window3_),
      form1_(ui_,
             console::Form1::Options{.start_timer = !service, .gui = &dispatcher_, .module_status = service}),
      form2_(ui_),
      form3_(ui_) {
    window1_.bind(form1_);
    window1_.on_close = [] { QCoreApplication::quit(); };
    QObject::connect(&ui_.timer1(), &QTimer::timeout, &window1_, [this] { form1_.Timer1Timer(); });
}

void ConsoleWindows::start() {
    form1_.FormCreate();
    form2_.FormCreate();
    if (service_) window1_.show();
}

}  // namespace kiv::gui
