#include "platform/feature_read.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kiv::platform {

HidError system_error(int err) {
    if (err == 0) err = EIO;
    HidError e;
    e.code = err;
    e.text = std::string(std::strerror(err)) + "\r\n";
    e.not_connected = err == ENODEV;
    return e;
}

std::optional<HidError> feature_read_error(long returned, int err, std::size_t wanted) {
    if (returned < 0) return system_error(err);
    if (static_cast<unsigned long>(returned) >= wanted) return std::nullopt;
    // The call succeeded but the device sent less than the report: what lies
    // behind is whatever the buffer held before, not the module's answer.
    HidError e;
    e.code = EIO;
    char text[96];
    std::snprintf(text, sizeof text, "Input/output error (short read: %ld of %zu bytes)\r\n", returned,
                  wanted);
    e.text = text;
    return e;
}

}  // namespace kiv::platform
