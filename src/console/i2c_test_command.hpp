#pragma once
// "I2C Test": the module's test of its internal I2C path.
#include <cstdint>
#include <optional>

#include "console/ui_port.hpp"

namespace kiv::console {

// Finds the first known module, runs the I2C path test and writes the outcome
// line. *result (optional) receives the module's result code when the test ran
// and stays empty otherwise. True when the test ran and passed.
bool i2c_test_command(UiPort& ui, std::optional<std::uint8_t>* result = nullptr);

}  // namespace kiv::console
