#pragma once
// The one interface to a HID stack: the operating system's (hidapi on Linux,
// the native one on Windows) or the simulated module's.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::platform {

using hid_handle = std::int64_t;
inline constexpr hid_handle kInvalidHandle = -1;

// One HID interface as the system lists it.
struct HidInterface {
    std::string path;
    std::uint16_t vendor_id = 0;  // as listed; openers still read the attributes
    std::uint16_t product_id = 0;
    std::uint32_t flags = 1;  // bit 0: the interface is active
    // Where the device sits on the bus: the USB port path ("1-1.2" on Linux,
    // the location path on Windows). It stays the same across the module's own
    // resets and re-enumerations, while the path may not. Empty when the
    // system cannot say.
    std::string place;
    bool active() const { return (flags & 1u) != 0; }
};

// The last failure of a backend call.
struct HidError {
    std::int32_t code = 0;
    std::string text;            // the system's text for the code, ending in "\r\n" when it has one
    bool not_connected = false;  // the system says the device is gone (ENODEV; 1167 or 433 on Windows)
};

// Every backend may be called from several threads at once (a station works
// on each module from a thread of its own); where the library or system is not
// documented as thread-safe the backend serialises its calls. The last error
// is each thread's own, as errno is.
// - hidapi (platform/hidapi_calls.hpp): one call at a time reaches hidapi,
//   which is not safe to call from several threads; its handles under the same lock.
// - Windows (platform/windows_hid_calls.hpp): the system's calls are
//   thread-safe; the backend's own state is kept under its lock, which a
//   feature exchange does not hold while it waits for the module.
// - The simulator's (sim/sim_backend.hpp): one call at a time reaches the
//   simulated bus; each module works on one exchange at a time.
// - Recording (platform/hid_record_backend.hpp): as safe as the backend it
//   passes the calls to; replaying (hid_replay_backend.hpp): one call at a time.
class HidBackend {
public:
    virtual ~HidBackend() = default;
    // The present interfaces; false (and last_error set) when the list cannot be had.
    virtual bool enumerate(std::vector<HidInterface>& out) = 0;
    // Opens a path for reading and writing; kInvalidHandle when it cannot.
    virtual hid_handle open(const std::string& path) = 0;
    virtual bool get_attributes(hid_handle h, std::uint16_t& vendor_id, std::uint16_t& product_id) = 0;
    // `data` holds the whole report, byte 0 the report identifier.
    virtual bool set_feature(hid_handle h, const std::uint8_t* data, std::size_t len) = 0;
    // Byte 0 of `data` names the wanted report; on success `data` holds the module's report.
    virtual bool get_feature(hid_handle h, std::uint8_t* data, std::size_t len) = 0;
    virtual void close(hid_handle h) = 0;
    virtual HidError last_error() const = 0;
    // The path of the interface `h` was opened on; empty for a handle it does not know.
    virtual std::string path_of(hid_handle h) const = 0;
};

// Whether two device paths name the same interface: Windows compares its
// device paths without regard to case, the other systems byte for byte.
bool same_device_path(std::string_view a, std::string_view b);
// True where same_device_path ignores case (Windows).
bool device_paths_ignore_case();

// The backend in force: the system's unless one was installed.
HidBackend& hid_backend();
// Installs `b` (not owned); nullptr restores the system backend.
void set_hid_backend(HidBackend* b);

// The system's backend (hidapi here), created on first use.
std::unique_ptr<HidBackend> make_system_hid_backend();

class ScopedHidBackend {
public:
    explicit ScopedHidBackend(HidBackend& b);
    ~ScopedHidBackend();
    ScopedHidBackend(const ScopedHidBackend&) = delete;
    ScopedHidBackend& operator=(const ScopedHidBackend&) = delete;

private:
    HidBackend* previous_;
};

}  // namespace kiv::platform
