#pragma once
// How a feature exchange with the system's HID stack ended, from what the call
// returned. Kept apart from the backend so that it can be tested without a
// device.
#include <cstddef>
#include <optional>

#include "platform/hid_backend.hpp"

namespace kiv::platform {

// The error of a system call that failed with `err` (EIO when it gave none),
// with the system's text for it.
HidError system_error(int err);

// The error of a feature read of `wanted` bytes whose call returned `returned`
// (the bytes read, or a negative value with `err` set), or none when the whole
// report came. A read of fewer bytes is a failed exchange (EIO, its text
// giving both counts): the rest of the buffer is not the module's.
std::optional<HidError> feature_read_error(long returned, int err, std::size_t wanted);

#if defined(_WIN32)
// The error of a Windows HID call that failed with the system error `code`
// (GetLastError), with the system's text; 1167 (the device is not connected)
// and 433 (no such device) mean the module is gone.
HidError windows_hid_error(unsigned long code);
#endif

}  // namespace kiv::platform
