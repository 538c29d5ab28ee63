// Report 7, 16 bytes, set then get: a built-in test.
//
//   byte 0   the identifier 7
//   byte 1   set: the test item; get: the result code
//   byte 2   set: the test parameter
//
// The firmware knows one item, 2, the I2C path test; its result comes from
// the scenario (3, a pass, unless it says otherwise). Other items are refused.
#include "sim/module.hpp"

namespace kiv::sim {

namespace {
constexpr std::uint8_t kI2cPathTest = 2;
}  // namespace

bool SimModule::set_test_cmd(std::span<const std::uint8_t> r) {
    if (r[1] != kI2cPathTest) return false;
    diag_.test_result = s_.diag.i2c_test_result;
    return true;
}

bool SimModule::get_test_cmd(std::span<std::uint8_t> r) {
    std::fill(r.begin() + 1, r.end(), std::uint8_t{0});
    r[1] = diag_.test_result;
    return true;
}

}  // namespace kiv::sim
