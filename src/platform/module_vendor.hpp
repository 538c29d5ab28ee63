#pragma once
#include <cstdint>

#ifndef KIV_MODULE_VENDOR_ID
#define KIV_MODULE_VENDOR_ID 0x1209
#endif

namespace kiv::platform {

// The USB vendor identifier the module reports, a build setting
// (CMake option KIV_MODULE_VENDOR_ID).
inline constexpr std::uint16_t kModuleVendorId = KIV_MODULE_VENDOR_ID;

}  // namespace kiv::platform
