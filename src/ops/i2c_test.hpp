#pragma once
// The module's test of its internal I2C path.
#include <cstdint>
#include <optional>

#include "ops/outcome.hpp"
#include "ops/session.hpp"

namespace kiv::ops {

// Finds the first known module (or the chosen one) and runs its I2C path
// test; `value` holds the module's result code once the test ran (3 is a
// pass), test_failed for any other. Console lines: "Test I2C path
// Pass.\r\n", "Fail to test I2C path fail, result=RR." (hexadecimal),
// "Fail to test I2C path.\r\n" when the test could not be run or no module is found.
Result<std::optional<std::uint8_t>> test_i2c_path(Session& session);

}  // namespace kiv::ops
