#pragma once
// Windows only: the program's UTF-8 text at the system's UTF-16 calls, and the
// system's error codes as text.
#if defined(_WIN32)

#include <windows.h>

#include <string>
#include <string_view>

namespace kiv::platform::windows {

// The system error codes that say a device is gone (not every SDK names the second).
inline constexpr DWORD kDeviceNotConnected = 1167;  // ERROR_DEVICE_NOT_CONNECTED
inline constexpr DWORD kNoSuchDevice = 433;         // ERROR_NO_SUCH_DEVICE

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::wstring to_wide(std::string_view utf8);
// UTF-16 to UTF-8; lone surrogates become U+FFFD.
std::string to_utf8(std::wstring_view wide);
// The system's text for an error code (UTF-8, ending in "\r\n" as the system
// gives it), or "error N" when it has none.
std::string error_text(DWORD code);
// The same on one line, without the line end.
std::string error_line(DWORD code);
// The errno value closest to a system error code, for the callers that report
// C library errors.
int errno_of(DWORD code);

}  // namespace kiv::platform::windows

#endif
