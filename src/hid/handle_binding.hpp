#pragma once
// The handles the transport gave out, and the open device each one stands for
// now. The handle of a device that left the bus never works again (hidraw and
// the Windows HID stack alike), even when the device comes back; so once the
// module is found again, the caller's handle value is bound to a fresh open
// of it, and every slot that holds the value keeps working. Exchanges go to
// bound_handle(h); kiv_close_dev closes every backend handle behind h.
//
// The caller's original backend handle stays open (dead) until the caller
// closes it, so that the system cannot give its value to another open meanwhile.
#include <optional>
#include <string>
#include <vector>

#include "hid/transport.hpp"

namespace kiv::hid_internal {

struct HandleBinding {
    kiv_handle current = kInvalidHandle;         // the backend handle exchanges go to
    std::string path;                            // the interface it is open on
    std::string place;                           // where that interface sits; empty when unknown
    std::optional<kiv_dev_id> id;                // its identifiers, when the transport opened it
    std::vector<platform::HidInterface> others;  // the other interfaces listed when the device went
    bool others_noted = false;                   // `others` was read from a listing (it may be empty)
    bool lost = false;                           // the last wait for it ran out or was stopped
};

// A handle kiv_open_dev gives out: opened on `path` at `place`, answering `id`.
void note_opened(kiv_handle h, const std::string& path, kiv_dev_id id, const std::string& place = {});
// Where exchanges on the caller's handle `h` go now.
kiv_handle bound_handle(kiv_handle h);
// The binding of `h`, if it has one.
HandleBinding* find_binding(kiv_handle h);
// The device of `h` answered "not connected": notes the other interfaces
// listed now, which are never taken for it afterwards.
void note_device_left(kiv_handle h);
// Looks for the device of `h` once: an interface at its place when the places
// are known, else the interface at its path or one under a new path (the
// system listed it anew): under a device choice the choice's successor,
// without one an interface listed under its identifiers; never one of the
// interfaces noted beside it when it went. Opened and its identifiers
// checked, it becomes what `h` stands for. False when it is not there (yet).
bool reopen_bound(kiv_handle h);
// Closes `h` and every backend handle bound to it.
void close_bound(kiv_handle h);

}  // namespace kiv::hid_internal
