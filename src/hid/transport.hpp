#pragma once
// Finding the module among the system's HID interfaces, opening it, finding it
// again after a reset, and exchanging feature reports with retry.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hid/device_id.hpp"
#include "hid/module_catalogue.hpp"
#include "log/log.hpp"
#include "platform/hid_backend.hpp"

namespace kiv {

using kiv_handle = platform::hid_handle;
inline constexpr kiv_handle kInvalidHandle = platform::kInvalidHandle;

// The known modules, searched in this order by kiv_chk_dev (the module catalogue's).
inline constexpr auto kiv_dev_tbl = kKnownModules;

inline constexpr std::size_t kScanCandidates = 1 + kReconnectIdentifiers.size();
inline constexpr unsigned kScanAttempts = 2400;
inline constexpr unsigned kScanPauseMs = 12;
// What one failed attempt of _scan_dev lasts at least, whoever shows its dot:
// its own 12 ms pause and 100 ms more. The console's memo pauses 100 ms after
// each message it is given, the dot included, and that pause counts in; without
// such a memo the wait sleeps the rest itself, so both front ends wait as long.
inline constexpr unsigned kScanAttemptMs = 112;
static_assert(kScanAttemptMs > kScanPauseMs);
inline constexpr unsigned kFeatureAttempts = 100;
inline constexpr unsigned kFeatureRetryPauseMs = 1000;
// The pause between attempts is slept in slices this long, a stop request looked at between them.
inline constexpr unsigned kFeatureRetryWaitSliceMs = 100;
// A module that leaves the bus on a request fails the request at once, but
// the system lists its device a moment longer, until it has heard of the
// departure (a hub's notice; then, on Windows, Plug and Play's removal, which
// Wine makes after udev's event): so long, at the most, a failed restart
// request may wait to see it go, looking this often.
inline constexpr unsigned kLeaveNoticeMs = 2000;
inline constexpr unsigned kLeaveNoticePollMs = 50;

// The identifiers _scan_dev cycles through while it waits for `waiting_for`:
// that one first, then the catalogue's reconnect identifiers.
std::array<kiv_dev_id, kScanCandidates> reconnect_candidates(kiv_dev_id waiting_for);

// The other modules on the bus, noted before a module is reset: while the
// program waits for that module to come back, none of these interfaces is
// ever taken for it, whatever identifier it comes back under. Where the
// module's place on the bus is known, the place alone decides: only an
// interface at that place is taken for it, whatever its path (a system
// gives a device made anew the lowest free node, which may be the one
// another module had when the notes were made, if that module was reset at
// the same time). An interface whose place is unknown falls back to the
// rule above.
struct OtherModules {
    std::vector<platform::HidInterface> interfaces;  // as listed when noted
    std::string place;                               // the reset module's; empty when unknown
    // Whether `itf` is never to be taken for the reset module.
    bool excludes(const platform::HidInterface& itf) const;
};
// Every listed interface under a known module identifier (the device table and
// the reconnect candidates of vid:pid) except the one `handle` is open on, and
// that one's place. Nothing when that interface cannot be told (nothing is then excluded).
OtherModules note_other_modules(kiv_handle handle, std::uint16_t vid, std::uint16_t pid);
// After the wait for a reset module gave up: says so and names the other
// modules that were left alone. Logs nothing when there were none.
void log_other_modules_left_alone(const OtherModules& others);

// The module chosen by its path (a front end's --device), in the device
// choice in force on the calling thread (hid/device_choice.hpp). Empty: no choice.
void choose_device(const std::string& path);
const std::string& chosen_device();

// Opens the first present interface whose attributes match both identifiers,
// passing over the interfaces of `others` (and those at another place than
// the one `others` notes) and, where the listing names
// identifiers, those it lists under others. An interface whose attributes
// cannot be read is passed over too.
kiv_handle kiv_open_dev(std::uint16_t vid, std::uint16_t pid, const OtherModules& others = {});
// Opens the first module of kiv_dev_tbl that is present and writes its identifier to *id.
kiv_handle kiv_chk_dev(kiv_dev_id* id);
// Waits (2400 attempts at most, each at least kScanAttemptMs) until a reconnect
// candidate opens, never on an interface of `others`; rewrites the identifier
// slots when the module answered under another identifier.
bool _scan_dev(kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid, const OtherModules& others = {});
// Opens the given identifier, else falls back to _scan_dev.
bool _open_or_scan_dev(kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid);
// Sends a whole feature report (byte 0 the identifier). While the system says
// the device is not connected, it is looked for again once a second (at its
// place where the places are known; else at its path, under a new path as
// the chosen module's successor or as an interface with its identifiers that
// was not listed beside it when it went; never another module), at most
// kFeatureAttempts attempts in all, and the exchange resumes on a fresh open
// of it: `handle` then stands for the reopened device, for every later call
// too. A stop request ends the wait at once. A handle given up on fails its
// later exchanges at once unless the device is back by then. Under a
// ModuleMayLeave guard on `handle` there is no wait: "not connected" fails
// the exchange at once.
bool _set_feature(kiv_handle handle, const std::uint8_t* buffer, std::size_t length);
// Fetches a feature report into `buffer` (byte 0 names it); retries like _set_feature.
bool _get_feature(kiv_handle handle, std::uint8_t* buffer, std::size_t length);

namespace hid_internal {
struct LeaveNotes;
}

// Held around the exchanges of a request that restarts the module (a reset,
// the flash builder's hand-over): the module may leave the bus on such a
// request before its answer reaches the host, and its handle is then dead
// for good. While the guard lives, an exchange on `handle` that the system
// answers "not connected" fails at once instead of waiting for the device at
// its path: the module has gone as asked, and whoever made the request waits
// for it by the reset's own rules. Guards nest; each is its thread's own.
class ModuleMayLeave {
public:
    explicit ModuleMayLeave(kiv_handle handle);
    ~ModuleMayLeave();
    ModuleMayLeave(const ModuleMayLeave&) = delete;
    ModuleMayLeave& operator=(const ModuleMayLeave&) = delete;

    // After an exchange under the guard failed: whether the module has left
    // the bus, as the system tells it: an exchange was answered "not
    // connected", or the interface the handle is open on is no longer listed,
    // looked at now and, while it still is, every kLeaveNoticePollMs until
    // `notice_ms` have passed (a stop request ends the look). False when the
    // system cannot say (the listing fails, the handle's path is unknown).
    bool left(std::uint32_t notice_ms = 0) const;

private:
    friend struct hid_internal::LeaveNotes;
    kiv_handle handle_;
    bool not_connected_ = false;
    ModuleMayLeave* outer_;
};

// Closes a handle and whatever device it was bound to since; the invalid value is ignored.
void kiv_close_dev(kiv_handle handle);
// The path of the interface the handle's module is open on now (it may have
// moved since the open); empty for the invalid value or a handle the backend does not know.
std::string open_device_path(kiv_handle handle);

}  // namespace kiv
