#pragma once
// Windows only: waiting for an overlapped operation that a stop request may cancel.
#if defined(_WIN32)

#include <windows.h>

#include <functional>

namespace kiv::platform::windows {

// How often a wait asks whether to cancel.
inline constexpr DWORD kCancelPollMs = 20;

// Waits until the overlapped operation `ov` on `file` ends (ov.hEvent set by
// the system when it does). Meanwhile `cancel` is asked every kCancelPollMs;
// when it says yes the operation is cancelled, and it ends with
// ERROR_OPERATION_ABORTED unless it was done by then. True and the bytes
// `transferred` when it succeeded, else false and the system's `error`.
bool finish_overlapped(HANDLE file, OVERLAPPED& ov, const std::function<bool()>& cancel, DWORD& transferred,
                       DWORD& error);

}  // namespace kiv::platform::windows

#endif
