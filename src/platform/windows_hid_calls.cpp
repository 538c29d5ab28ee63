// The system HID backend on Windows: the calls of windows_hid_calls.hpp made
// with the device-installation functions, hid.dll and overlapped DeviceIoControl.
#if defined(_WIN32)

#include <windows.h>
// windows.h first: the HID and setup headers use its types.
#include <cfgmgr32.h>
#include <setupapi.h>
#include <winioctl.h>
// The HID headers of mingw-w64 declare C functions without saying so;
// ntdef.h and hidusage.h define what the other two use.
// clang-format off
extern "C" {
#include <ntdef.h>
#include <hidusage.h>
#include <hidpi.h>
#include <hidsdi.h>
}
// clang-format on

#include <vector>

#include "platform/feature_read.hpp"
#include "platform/hid_backend.hpp"
#include "platform/windows_hid_calls.hpp"
#include "platform/windows_overlapped.hpp"
#include "platform/windows_text.hpp"

namespace kiv::platform {

HidError windows_hid_error(unsigned long code) {
    HidError e;
    e.code = static_cast<std::int32_t>(code);
    e.text = windows::error_text(code);
    e.not_connected = winhid::device_gone(code);
    return e;
}

namespace windows {

bool finish_overlapped(HANDLE file, OVERLAPPED& ov, const std::function<bool()>& cancel, DWORD& transferred,
                       DWORD& error) {
    for (;;) {
        const DWORD waited = WaitForSingleObject(ov.hEvent, kCancelPollMs);
        if (waited == WAIT_OBJECT_0) break;
        if (waited != WAIT_TIMEOUT || (cancel && cancel())) {
            CancelIoEx(file, &ov);
            break;
        }
    }
    // Returns once the operation has ended, cancelled or not: the buffer is free then.
    if (!GetOverlappedResult(file, &ov, &transferred, TRUE)) {
        error = GetLastError();
        return false;
    }
    return true;
}

}  // namespace windows

namespace {

// The HID class driver's feature report requests (hidclass.h): METHOD_OUT_DIRECT
// for get, METHOD_IN_DIRECT for set, FILE_ANY_ACCESS, so that a handle opened
// with no access may use them too.
constexpr DWORD kIoctlGetFeature = CTL_CODE(FILE_DEVICE_KEYBOARD, 100, METHOD_OUT_DIRECT, FILE_ANY_ACCESS);
constexpr DWORD kIoctlSetFeature = CTL_CODE(FILE_DEVICE_KEYBOARD, 100, METHOD_IN_DIRECT, FILE_ANY_ACCESS);

HANDLE handle_of(winhid::File file) { return reinterpret_cast<HANDLE>(file); }

// The instance identifier of the device `instance` belongs to; empty when unknown.
std::string parent_of(DEVINST instance) {
    DEVINST parent = 0;
    if (CM_Get_Parent(&parent, instance, 0) != CR_SUCCESS) return {};
    wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
    if (CM_Get_Device_IDW(parent, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return {};
    return windows::to_utf8(id);
}

// The first location path of the device `instance` belongs to (the USB device,
// or USB interface, the HID collection hangs off); empty when unknown.
std::string place_of(DEVINST instance) {
    DEVINST usb_parent = 0;
    if (CM_Get_Parent(&usb_parent, instance, 0) != CR_SUCCESS) return {};
    ULONG size = 0;
    ULONG type = 0;
    if (CM_Get_DevNode_Registry_PropertyW(usb_parent, CM_DRP_LOCATION_PATHS, &type, nullptr, &size, 0) !=
            CR_BUFFER_SMALL ||
        size < sizeof(wchar_t))
        return {};
    std::vector<wchar_t> paths(size / sizeof(wchar_t) + 2, L'\0');
    if (CM_Get_DevNode_Registry_PropertyW(usb_parent, CM_DRP_LOCATION_PATHS, &type, paths.data(), &size, 0) !=
        CR_SUCCESS)
        return {};
    // A list of strings, each ended by a null: the first one.
    return windows::to_utf8(paths.data());
}

class SystemCalls final : public winhid::WindowsHidCalls {
public:
    bool list(std::vector<winhid::ListedInterface>& out, std::uint32_t& error) override {
        out.clear();
        GUID hid_class;
        HidD_GetHidGuid(&hid_class);
        HDEVINFO set =
            SetupDiGetClassDevsW(&hid_class, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (set == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            return false;
        }
        bool ok = true;
        for (DWORD index = 0;; ++index) {
            SP_DEVICE_INTERFACE_DATA data{};
            data.cbSize = sizeof data;
            if (!SetupDiEnumDeviceInterfaces(set, nullptr, &hid_class, index, &data)) {
                const DWORD err = GetLastError();
                if (err != ERROR_NO_MORE_ITEMS) {
                    error = err;
                    ok = false;
                }
                break;
            }
            DWORD size = 0;
            SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &size, nullptr);
            if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;  // gone meanwhile
            std::vector<std::uint8_t> buffer(size);
            auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
            detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
            SP_DEVINFO_DATA device{};
            device.cbSize = sizeof device;
            if (!SetupDiGetDeviceInterfaceDetailW(set, &data, detail, size, nullptr, &device)) continue;
            winhid::ListedInterface i;
            i.path = windows::to_utf8(detail->DevicePath);
            i.flags = data.Flags;
            i.device = parent_of(device.DevInst);
            i.place = place_of(device.DevInst);
            out.push_back(std::move(i));
        }
        SetupDiDestroyDeviceInfoList(set);
        return ok;
    }

    winhid::File open(const std::string& path, bool read_write, std::uint32_t& error) override {
        HANDLE file = CreateFileW(
            windows::to_wide(path).c_str(), read_write ? GENERIC_READ | GENERIC_WRITE : 0,
            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            return winhid::kNoFile;
        }
        return reinterpret_cast<winhid::File>(file);
    }

    void close(winhid::File file) override { CloseHandle(handle_of(file)); }

    bool attributes(winhid::File file, std::uint16_t& vendor_id, std::uint16_t& product_id,
                    std::uint32_t& error) override {
        HIDD_ATTRIBUTES attributes{};
        attributes.Size = sizeof attributes;
        if (!HidD_GetAttributes(handle_of(file), &attributes)) {
            error = GetLastError();
            return false;
        }
        vendor_id = attributes.VendorID;
        product_id = attributes.ProductID;
        return true;
    }

    bool feature_length(winhid::File file, std::size_t& length, std::uint32_t& error) override {
        PHIDP_PREPARSED_DATA preparsed = nullptr;
        if (!HidD_GetPreparsedData(handle_of(file), &preparsed)) {
            error = GetLastError();
            return false;
        }
        HIDP_CAPS caps{};
        const NTSTATUS status = HidP_GetCaps(preparsed, &caps);
        HidD_FreePreparsedData(preparsed);
        if (status != HIDP_STATUS_SUCCESS) {
            error = ERROR_INVALID_DATA;
            return false;
        }
        length = caps.FeatureReportByteLength;
        return true;
    }

    bool feature(winhid::File file, winhid::Feature kind, std::uint8_t* buffer, std::size_t length,
                 const std::function<bool()>& cancel, std::size_t& transferred,
                 std::uint32_t& error) override {
        OVERLAPPED ov{};
        ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!ov.hEvent) {
            error = GetLastError();
            return false;
        }
        const bool get = kind == winhid::Feature::get;
        const DWORD size = static_cast<DWORD>(length);
        DWORD done = 0;
        DWORD err = 0;
        bool ok = false;
        // The get passes the buffer both ways: the system reads the report identifier from it.
        if (!DeviceIoControl(handle_of(file), get ? kIoctlGetFeature : kIoctlSetFeature, buffer, size,
                             get ? buffer : nullptr, get ? size : 0, &done, &ov) &&
            GetLastError() != ERROR_IO_PENDING) {
            err = GetLastError();
        } else {
            ok = windows::finish_overlapped(handle_of(file), ov, cancel, done, err);
        }
        CloseHandle(ov.hEvent);
        transferred = done;
        if (!ok) error = err;
        return ok;
    }

    std::string error_text(std::uint32_t code) override { return windows::error_text(code); }
};

}  // namespace

std::unique_ptr<HidBackend> make_system_hid_backend() {
    return winhid::make_backend(std::make_unique<SystemCalls>());
}

}  // namespace kiv::platform

#endif
