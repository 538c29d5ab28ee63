#pragma once
// The HID report descriptor a simulated module is created with on a real
// kernel: one vendor-defined application collection holding a feature report
// for every report the module knows, each of its fixed length. The kernel
// checks no lengths against it, but Windows and Wine send every report with
// the length it gives, so the lengths are the module's own.
#include <cstdint>
#include <vector>

namespace kiv::uhid {

std::vector<std::uint8_t> module_report_descriptor();

}  // namespace kiv::uhid
