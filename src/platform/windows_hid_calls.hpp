#pragma once
// The Windows calls the native HID backend makes, as one interface: listing
// the HID interfaces (the device-installation functions), opening one
// (CreateFileW), its attributes and capabilities (hid.dll) and the feature
// exchanges (DeviceIoControl). windows_hid_calls.cpp makes the real calls on
// Windows; tests put a fake in their place. The types are plain, so that the
// backend's logic (windows_hid_backend.cpp) builds and is tested on any system.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/hid_backend.hpp"

namespace kiv::platform::winhid {

// The system error codes the backend tells apart (GetLastError values).
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorInvalidHandle = 6;
inline constexpr std::uint32_t kErrorSharingViolation = 32;
inline constexpr std::uint32_t kErrorNotSupported = 50;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorNoSuchDevice = 433;
inline constexpr std::uint32_t kErrorOperationAborted = 995;
inline constexpr std::uint32_t kErrorIoDevice = 1117;
inline constexpr std::uint32_t kErrorDeviceNotConnected = 1167;

// Whether `code` says that the device is gone (unplugged, or restarting).
inline bool device_gone(std::uint32_t code) {
    return code == kErrorDeviceNotConnected || code == kErrorNoSuchDevice;
}

// An open device file; kNoFile for none.
using File = std::intptr_t;
inline constexpr File kNoFile = -1;

// One HID interface as the system lists it.
struct ListedInterface {
    std::string path;         // the device path, UTF-8
    std::uint32_t flags = 0;  // SPINT_ACTIVE is bit 0
    // The device the interface is a top-level collection of (its parent's
    // instance identifier): the collections of one HID device share it.
    // Empty when the system could not say.
    std::string device;
    // Where that device sits on the bus: the first location path of the USB
    // device (or USB interface) above it ("PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)").
    // Empty when the system could not say.
    std::string place;
};

enum class Feature { get, set };

class WindowsHidCalls {
public:
    virtual ~WindowsHidCalls() = default;

    // The present HID interfaces in the system's order; false and `error` when
    // the list cannot be had.
    virtual bool list(std::vector<ListedInterface>& out, std::uint32_t& error) = 0;
    // Opens a device path for overlapped I/O, shared for reading and writing,
    // with read and write access or, when `read_write` is false, with none
    // (enough for attributes, capabilities and feature reports).
    virtual File open(const std::string& path, bool read_write, std::uint32_t& error) = 0;
    virtual void close(File file) = 0;
    // HidD_GetAttributes.
    virtual bool attributes(File file, std::uint16_t& vendor_id, std::uint16_t& product_id,
                            std::uint32_t& error) = 0;
    // The collection's FeatureReportByteLength (HidD_GetPreparsedData, HidP_GetCaps).
    virtual bool feature_length(File file, std::size_t& length, std::uint32_t& error) = 0;
    // IOCTL_HID_GET_FEATURE or IOCTL_HID_SET_FEATURE on `buffer`, byte 0 the
    // report identifier. Waits until the exchange ends; `cancel` is asked
    // every few milliseconds meanwhile and, when it says yes, the exchange is
    // cancelled (error 995). `transferred`: the bytes the system reports.
    virtual bool feature(File file, Feature kind, std::uint8_t* buffer, std::size_t length,
                         const std::function<bool()>& cancel, std::size_t& transferred,
                         std::uint32_t& error) = 0;
    // The system's text for an error code, as FormatMessageW gives it.
    virtual std::string error_text(std::uint32_t code) = 0;
};

// The native backend over `calls`. Each handle is one HID device: the
// interface opened and, when it is one top-level collection of several, the
// other collections of the same device, each exchange going to a collection
// whose feature reports are long enough for it. The backend may be called
// from several threads at once: every call but feature() is made with its
// lock held, feature() (and error_text() after it) without it, so that
// several modules' exchanges wait at once,
// and a handle closed meanwhile has its files closed when that exchange has
// ended. `calls` must therefore take feature() at the same time as any other
// call, as the system's calls do.
std::unique_ptr<HidBackend> make_backend(std::unique_ptr<WindowsHidCalls> calls);

// The vendor and product identifiers in a device path ("...#vid_1209&pid_3001..."),
// each 0 when the path does not carry it.
void path_ids(const std::string& path, std::uint16_t& vendor_id, std::uint16_t& product_id);

}  // namespace kiv::platform::winhid
