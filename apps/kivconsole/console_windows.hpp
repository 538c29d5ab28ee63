#pragma once
// The whole console on Qt: the three windows, their UI port, the dispatcher
// that brings the worker's calls to the window's thread, and the console's
// controllers, wired together. The program creates one; the window tests
// create it on the simulated module.
#include "console/form1.hpp"
#include "console/text_windows.hpp"
#include "form1_window.hpp"
#include "form2_window.hpp"
#include "form3_window.hpp"
#include "qt_dispatcher.hpp"
#include "qt_ui.hpp"

namespace kiv::gui {

class ConsoleWindows {
public:
    // `service`: the main window with every panel, the module menu and status
    // line, and no automatic reset. Commands run in the process-wide session.
    explicit ConsoleWindows(bool service);
    ConsoleWindows(const ConsoleWindows&) = delete;
    ConsoleWindows& operator=(const ConsoleWindows&) = delete;

    // The windows' creation (FormCreate); shows the main window on the service bench.
    void start();

    Form1Window& window() { return window1_; }
    Form2Window& model_config_window() { return window2_; }
    QtUi& ui() { return ui_; }
    console::Form1& form1() { return form1_; }

private:
    bool service_;
    Form1Window window1_;
    Form2Window window2_;
    Form3Window window3_;
    QtDispatcher dispatcher_;
    QtUi ui_;
    console::Form1 form1_;
    console::Form2 form2_;
    console::Form3 form3_;
};

}  // namespace kiv::gui
