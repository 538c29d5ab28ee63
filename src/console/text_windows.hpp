#pragma once
// The two secondary windows: Form2 shows the model configuration file, Form3
// the calibration file. Each has a memo and a Clear button; nothing else.
#include "console/ui_port.hpp"

namespace kiv::console {

class Form2 {
public:
    explicit Form2(UiPort& ui) : ui_(ui) {}
    void FormCreate() {}
    void Button3Click() { ui_.memo(Window::model_config).clear(); }

private:
    UiPort& ui_;
};

class Form3 {
public:
    explicit Form3(UiPort& ui) : ui_(ui) {}
    void Button3Click() { ui_.memo(Window::message).clear(); }

private:
    UiPort& ui_;
};

}  // namespace kiv::console
