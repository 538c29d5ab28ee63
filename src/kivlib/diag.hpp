#pragma once
// Service commands: writing a camera sensor register (report 5) and the test
// command with its one-byte result (report 7).
#include <cstdint>

#include "hid/transport.hpp"

namespace kiv {

inline constexpr std::uint8_t kReportCamReg = 5;
inline constexpr std::size_t kReportCamRegLen = 12;
inline constexpr std::uint8_t kReportTest = 7;
inline constexpr std::size_t kReportTestLen = 16;

// What the console writes to put a camera to sleep and wake it.
namespace cam_reg {
inline constexpr std::uint32_t selector = 1;
inline constexpr std::uint32_t power = 15;
inline constexpr std::uint32_t suspend_first = 28;
inline constexpr std::uint32_t suspend_second = 61;
inline constexpr std::uint32_t wake = 31;
}  // namespace cam_reg

// The I2C path test: item 2 with parameter 1, passed when the result is 3.
namespace i2c_test {
inline constexpr std::uint8_t item = 2;
inline constexpr std::uint8_t parameter = 1;
inline constexpr std::uint8_t pass = 3;
}  // namespace i2c_test

// The first word of report 5 for camera `camera` (0 to 3) and a 21-bit selector.
std::uint32_t cam_reg_word(std::uint32_t camera, std::uint32_t selector);

// Writes `value` to register `reg` of camera `camera`.
bool kiv_set_reg(kiv_handle handle, std::uint32_t camera, std::uint32_t selector, std::uint32_t reg,
                 std::uint32_t value);
// Sends test `item` with `parameter` and reads back the module's result byte.
bool kiv_mt_cmd(kiv_handle handle, std::uint8_t item, std::uint8_t parameter, std::uint8_t* result);

}  // namespace kiv
