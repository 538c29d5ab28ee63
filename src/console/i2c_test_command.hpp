#pragma once
// "I2C Test": the module's test of its internal I2C path.
#include "console/ui_port.hpp"
#include "ops/session.hpp"

namespace kiv::console {

// Runs the first known module's I2C path test and writes the outcome line;
// the log history is emptied when the test could not be run. True when it ran and passed.
bool i2c_test_command(UiPort& ui, ops::Session& session = ops::Session::process_wide());

}  // namespace kiv::console
