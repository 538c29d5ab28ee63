// The system HID backend on Windows: the device-installation functions list
// the HID interfaces, hid.dll does the feature exchanges.
#if defined(_WIN32)

#include <windows.h>
// windows.h first: the HID and setup headers use its types.
#include <setupapi.h>
// The HID headers of mingw-w64 declare C functions without saying so.
extern "C" {
#include <ntdef.h>
#include <hidusage.h>
#include <hidpi.h>
#include <hidsdi.h>
}

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "platform/feature_read.hpp"
#include "platform/hid_backend.hpp"
#include "platform/windows_text.hpp"

namespace kiv::platform {

HidError windows_hid_error(unsigned long code) {
    HidError e;
    e.code = static_cast<std::int32_t>(code);
    e.text = windows::error_text(code);
    e.not_connected = code == windows::kDeviceNotConnected || code == windows::kNoSuchDevice;
    return e;
}

namespace {

// The hexadecimal number after `key` ("vid_", "pid_") in an interface path, as
// the system names HID interfaces: \\?\hid#vid_1209&pid_3001#...
std::uint16_t path_number(const std::string& path, const char* key) {
    std::string lower(path);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    const auto at = lower.find(key);
    if (at == std::string::npos) return 0;
    unsigned value = 0;
    for (std::size_t i = at + std::strlen(key), end = std::min(lower.size(), i + 4); i < end; ++i) {
        const char c = lower[i];
        if (c >= '0' && c <= '9') value = value * 16 + static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') value = value * 16 + static_cast<unsigned>(c - 'a' + 10);
        else return 0;
    }
    return static_cast<std::uint16_t>(value);
}

struct OpenDevice {
    HANDLE file = INVALID_HANDLE_VALUE;
    std::string path;
    std::size_t feature_length = 0;  // FeatureReportByteLength, report identifier included
};

class WindowsHidBackend final : public HidBackend {
public:
    ~WindowsHidBackend() override {
        for (auto& [h, dev] : open_) CloseHandle(dev.file);
    }

    bool enumerate(std::vector<HidInterface>& out) override {
        out.clear();
        GUID hid_class;
        HidD_GetHidGuid(&hid_class);
        HDEVINFO set = SetupDiGetClassDevsW(&hid_class, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (set == INVALID_HANDLE_VALUE) {
            set_error(GetLastError());
            return false;
        }
        bool ok = true;
        for (DWORD index = 0;; ++index) {
            SP_DEVICE_INTERFACE_DATA data{};
            data.cbSize = sizeof data;
            if (!SetupDiEnumDeviceInterfaces(set, nullptr, &hid_class, index, &data)) {
                const DWORD err = GetLastError();
                if (err != ERROR_NO_MORE_ITEMS) {
                    set_error(err);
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
            if (!SetupDiGetDeviceInterfaceDetailW(set, &data, detail, size, nullptr, nullptr)) continue;
            HidInterface i;
            i.path = windows::to_utf8(detail->DevicePath);
            i.vendor_id = path_number(i.path, "vid_");
            i.product_id = path_number(i.path, "pid_");
            i.flags = data.Flags;  // SPINT_ACTIVE is bit 0
            out.push_back(std::move(i));
        }
        SetupDiDestroyDeviceInfoList(set);
        return ok;
    }

    hid_handle open(const std::string& path) override {
        HANDLE file = CreateFileW(windows::to_wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            set_error(GetLastError());
            return kInvalidHandle;
        }
        OpenDevice dev;
        dev.file = file;
        dev.path = path;
        PHIDP_PREPARSED_DATA preparsed = nullptr;
        if (!HidD_GetPreparsedData(file, &preparsed)) {
            set_error(GetLastError());
            CloseHandle(file);
            return kInvalidHandle;
        }
        HIDP_CAPS caps{};
        const NTSTATUS status = HidP_GetCaps(preparsed, &caps);
        HidD_FreePreparsedData(preparsed);
        if (status != HIDP_STATUS_SUCCESS) {
            set_error(ERROR_INVALID_DATA);
            CloseHandle(file);
            return kInvalidHandle;
        }
        dev.feature_length = caps.FeatureReportByteLength;
        const hid_handle h = next_++;
        open_[h] = std::move(dev);
        return h;
    }

    bool get_attributes(hid_handle h, std::uint16_t& vendor_id, std::uint16_t& product_id) override {
        OpenDevice* dev = find(h);
        if (!dev) return false;
        HIDD_ATTRIBUTES attributes{};
        attributes.Size = sizeof attributes;
        if (!HidD_GetAttributes(dev->file, &attributes)) {
            set_error(GetLastError());
            return false;
        }
        vendor_id = attributes.VendorID;
        product_id = attributes.ProductID;
        return true;
    }

    bool set_feature(hid_handle h, const std::uint8_t* data, std::size_t len) override {
        OpenDevice* dev = find(h);
        if (!dev) return false;
        // The system wants a buffer of the device's feature report length; a
        // shorter report is padded with zeros, a longer one would be cut.
        if (len == 0 || len > dev->feature_length) {
            set_error(ERROR_INVALID_PARAMETER);
            return false;
        }
        std::vector<std::uint8_t> buffer(dev->feature_length, 0);
        std::memcpy(buffer.data(), data, len);
        if (!HidD_SetFeature(dev->file, buffer.data(), static_cast<ULONG>(buffer.size()))) {
            set_error(GetLastError());
            return false;
        }
        return true;
    }

    bool get_feature(hid_handle h, std::uint8_t* data, std::size_t len) override {
        OpenDevice* dev = find(h);
        if (!dev) return false;
        // More than the device's report length cannot come: the rest of the
        // caller's buffer would pass for the module's.
        if (len == 0 || len > dev->feature_length) {
            set_error(ERROR_INVALID_PARAMETER);
            return false;
        }
        std::vector<std::uint8_t> buffer(dev->feature_length, 0);
        buffer[0] = data[0];
        if (!HidD_GetFeature(dev->file, buffer.data(), static_cast<ULONG>(buffer.size()))) {
            set_error(GetLastError());
            return false;
        }
        std::memcpy(data, buffer.data(), len);
        return true;
    }

    void close(hid_handle h) override {
        auto it = open_.find(h);
        if (it == open_.end()) return;
        CloseHandle(it->second.file);
        open_.erase(it);
    }

    HidError last_error() const override { return error_; }

    std::string path_of(hid_handle h) const override {
        auto it = open_.find(h);
        return it == open_.end() ? std::string() : it->second.path;
    }

private:
    OpenDevice* find(hid_handle h) {
        auto it = open_.find(h);
        if (it == open_.end()) {
            set_error(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        return &it->second;
    }

    void set_error(DWORD code) { error_ = windows_hid_error(code); }

    hid_handle next_ = 1;
    std::map<hid_handle, OpenDevice> open_;
    HidError error_;
};

}  // namespace

std::unique_ptr<HidBackend> make_system_hid_backend() { return std::make_unique<WindowsHidBackend>(); }

}  // namespace kiv::platform

#endif
