#include "hid/transport.hpp"

#include <cstdio>
#include <vector>

#include "log/log.hpp"
#include "log/progress.hpp"
#include "platform/clock.hpp"
#include "platform/stop_request.hpp"

namespace kiv {

namespace {

platform::HidBackend& backend() { return platform::hid_backend(); }

// The system-failure line of the enumeration; its text was never filled in.
void log_system_failure() {
    log_printf("[%08x] %s\r\n", static_cast<unsigned>(backend().last_error().code), "TODO");
}

// After a second stop request nothing more goes to the module.
bool aborted() {
    if (platform::stop_level() != platform::StopLevel::abort) return false;
    log_printf("Stopped: the work was aborted.\r\n");
    return true;
}

}  // namespace

std::array<kiv_dev_id, kScanCandidates> reconnect_candidates(kiv_dev_id waiting_for) {
    return {{
        waiting_for,
        {kModuleVendorId, 0x3001},
        {kModuleVendorId, 0x3002},
        {kModuleVendorId, 0x3004},
        {kModuleVendorId, 0x3008},
        {kModuleVendorId, 0x3009},
        {kModuleVendorId, 0x3014},
        {kAltVendorId, 0x8002},
        {kAltVendorId, 0x9999},
    }};
}

bool OtherModules::contains(const std::string& path) const {
    for (const auto& itf : interfaces)
        if (itf.path == path) return true;
    return false;
}

OtherModules note_other_modules(kiv_handle handle, std::uint16_t vid, std::uint16_t pid) {
    OtherModules others;
    const std::string own = backend().path_of(handle);
    std::vector<platform::HidInterface> interfaces;
    if (own.empty() || !backend().enumerate(interfaces)) return others;
    const auto candidates = reconnect_candidates({vid, pid});
    const auto known = [&](kiv_dev_id id) {
        for (const auto& entry : kiv_dev_tbl)
            if (entry == id) return true;
        for (const auto& entry : candidates)
            if (entry == id) return true;
        return false;
    };
    for (auto& itf : interfaces)
        if (itf.path != own && known({itf.vendor_id, itf.product_id})) others.interfaces.push_back(std::move(itf));
    return others;
}

void log_other_modules_left_alone(const OtherModules& others) {
    if (others.interfaces.empty()) return;
    std::string list;
    for (const auto& itf : others.interfaces) {
        char id[16];
        std::snprintf(id, sizeof id, "%04x:%04x", itf.vendor_id, itf.product_id);
        if (!list.empty()) list += ", ";
        list += std::string(id) + " (" + itf.path + ")";
    }
    log_printf("The module did not come back; the other modules on the bus were left alone: %s.\r\n", list.c_str());
}

namespace {

struct DeviceChoice {
    std::string path;
    std::vector<std::string> listed_then;  // every other interface listed when the choice was made
};

DeviceChoice& device_choice() {
    static DeviceChoice choice;
    return choice;
}

bool listed(const std::vector<platform::HidInterface>& interfaces, const std::string& path) {
    for (const auto& itf : interfaces)
        if (itf.path == path) return true;
    return false;
}

// Whether the device choice lets `path` be opened, with `interfaces` the present listing.
bool chosen_or_successor(const std::vector<platform::HidInterface>& interfaces, const std::string& path) {
    const DeviceChoice& choice = device_choice();
    if (choice.path.empty() || path == choice.path) return true;
    if (listed(interfaces, choice.path)) return false;
    for (const auto& old : choice.listed_then)
        if (old == path) return false;
    return true;
}

}  // namespace

void choose_device(const std::string& path) {
    DeviceChoice& choice = device_choice();
    choice = DeviceChoice{path, {}};
    std::vector<platform::HidInterface> interfaces;
    if (path.empty() || !backend().enumerate(interfaces)) return;
    for (const auto& itf : interfaces)
        if (itf.path != path) choice.listed_then.push_back(itf.path);
}

const std::string& chosen_device() { return device_choice().path; }

kiv_handle kiv_open_dev(std::uint16_t vid, std::uint16_t pid, const OtherModules& others) {
    if (aborted()) return kInvalidHandle;
    std::vector<platform::HidInterface> interfaces;
    if (!backend().enumerate(interfaces)) {
        log_system_failure();
        return kInvalidHandle;
    }
    kiv_handle result = kInvalidHandle;
    for (std::size_t index = 0; index < interfaces.size(); ++index) {
        const auto& itf = interfaces[index];
        if (!itf.active()) {
            log_printf("Devce IF[%u]: flag: 0x%08x\r\n", static_cast<unsigned>(index), itf.flags);
            continue;
        }
        if (others.contains(itf.path)) continue;  // another module, never the one waited for
        if (!chosen_or_successor(interfaces, itf.path)) continue;  // not the module chosen
        kiv_handle h = backend().open(itf.path);
        if (h == kInvalidHandle) continue;  // in use elsewhere or no access: treated as absent
        std::uint16_t v = 0, p = 0;
        if (!backend().get_attributes(h, v, p)) {
            log_system_failure();
            backend().close(h);
            result = kInvalidHandle;
            break;
        }
        if (v == vid && p == pid) {
            if (!device_choice().path.empty()) device_choice().path = itf.path;
            result = h;
            break;
        }
        backend().close(h);
    }
    return result;
}

kiv_handle kiv_chk_dev(kiv_dev_id* id) {
    // One enumeration serves the whole table walk; the winner is still the first
    // table entry that is present, whatever order the system lists them in.
    std::vector<platform::HidInterface> interfaces;
    if (!backend().enumerate(interfaces)) {
        log_system_failure();
        log_printf("Don't find kiv device. @ %s()\r\n", "kiv_chk_dev");
        return kInvalidHandle;
    }
    for (const auto& entry : kiv_dev_tbl) {
        bool listed = false;
        for (const auto& itf : interfaces)
            if (itf.vendor_id == entry.vid && itf.product_id == entry.pid) listed = true;
        if (!listed) continue;
        kiv_handle h = kiv_open_dev(entry.vid, entry.pid);
        if (h != kInvalidHandle) {
            if (id) *id = entry;
            return h;
        }
    }
    log_printf("Don't find kiv device. @ %s()\r\n", "kiv_chk_dev");
    return kInvalidHandle;
}

bool _scan_dev(kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid, const OtherModules& others) {
    const auto candidates = reconnect_candidates({vid, pid});
    std::size_t current = 0;
    unsigned attempts = 0;
    for (;;) {
        handle = kiv_open_dev(candidates[current].vid, candidates[current].pid, others);
        if (handle != kInvalidHandle) break;
        if (++attempts >= kScanAttempts || platform::stop_level() == platform::StopLevel::abort) return false;
        const std::uint64_t pause_began = platform::clock().now_ms();
        platform::sleep_ms(kScanPauseMs);
        log_printf(".");
        report_progress({.kind = ProgressEvent::Kind::tick});
        // The log pauses after its dot only when a memo is attached (the console);
        // kivtool waits as long without one.
        platform::sleep_rest_of(pause_began, kScanAttemptMs);
        current = (current + 1) % candidates.size();
    }
    const kiv_dev_id found = candidates[current];
    if (found.vid != vid || found.pid != pid) {
        vid = found.vid;
        pid = found.pid;
        log_printf("\r\n -> Open new device: %04x:%04x ...", vid, pid);
    }
    return true;
}

bool _open_or_scan_dev(kiv_handle& handle, std::uint16_t& vid, std::uint16_t& pid) {
    handle = kiv_open_dev(vid, pid);
    if (handle != kInvalidHandle) return true;
    log_printf("Fail to open the HID device 0x%04x:0x%04x\r\n", vid, pid);
    log_printf("Try to scan another device ");
    if (!_scan_dev(handle, vid, pid)) {
        log_printf(" Failed.\r\n");
        return false;
    }
    log_printf(" Done.\r\n");
    return true;
}

namespace {

template <typename Exchange>
bool exchange_with_retry(const char* error_format, Exchange exchange) {
    for (unsigned failed = 0; failed < kFeatureAttempts;) {
        if (aborted()) return false;
        if (exchange()) return true;
        const platform::HidError err = backend().last_error();
        log_printf(error_format, err.code, err.text.c_str());
        if (!err.not_connected) return false;
        log_printf("Retry[%d] ...\n", static_cast<int>(failed));
        ++failed;
        platform::sleep_ms(kFeatureRetryPauseMs);
    }
    return false;
}

}  // namespace

bool _set_feature(kiv_handle handle, const std::uint8_t* buffer, std::size_t length) {
    return exchange_with_retry("HidD_SetFeature() Error:[%d]%s",
                               [&] { return backend().set_feature(handle, buffer, length); });
}

bool _get_feature(kiv_handle handle, std::uint8_t* buffer, std::size_t length) {
    return exchange_with_retry("HidD_GetFeature() Error:[%d]%s",
                               [&] { return backend().get_feature(handle, buffer, length); });
}

void kiv_close_dev(kiv_handle handle) {
    if (handle != kInvalidHandle) backend().close(handle);
}

}  // namespace kiv
