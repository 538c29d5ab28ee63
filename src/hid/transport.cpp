#include "hid/transport.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "hid/device_choice.hpp"
#include "hid/handle_binding.hpp"
#include "log/log.hpp"
#include "log/progress.hpp"
#include "platform/clock.hpp"
#include "platform/stop_request.hpp"

namespace kiv {

namespace {

platform::HidBackend& backend() { return platform::hid_backend(); }

// A system failure of the search: the code and the system's text for it, on one line.
void log_system_failure() {
    const platform::HidError err = backend().last_error();
    std::string text = err.text;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) text = "unknown error";
    log_printf("[%08x] %s\r\n", static_cast<unsigned>(err.code), text.c_str());
}

// After a second stop request nothing more goes to the module.
bool aborted() {
    if (platform::stop_level() != platform::StopLevel::abort) return false;
    log_printf("Stopped: the work was aborted.\r\n");
    return true;
}

// Whether the listing names identifiers for `itf` and they are not `wanted`:
// such an interface is not opened at all (opening reads the attributes, which stay the check).
bool listed_under_other_id(const platform::HidInterface& itf, kiv_dev_id wanted) {
    const bool given = itf.vendor_id != 0 || itf.product_id != 0;
    return given && !(kiv_dev_id{itf.vendor_id, itf.product_id} == wanted);
}

}  // namespace

std::array<kiv_dev_id, kScanCandidates> reconnect_candidates(kiv_dev_id waiting_for) {
    std::array<kiv_dev_id, kScanCandidates> candidates{};
    candidates[0] = waiting_for;
    for (std::size_t i = 0; i < kReconnectIdentifiers.size(); ++i)
        candidates[i + 1] = kReconnectIdentifiers[i];
    return candidates;
}

void choose_device(const std::string& path) { current_device_choice().choose(path); }

const std::string& chosen_device() { return current_device_choice().path(); }

bool OtherModules::excludes(const platform::HidInterface& itf) const {
    if (!place.empty() && !itf.place.empty() && itf.place != place) return true;
    for (const auto& other : interfaces)
        if (same_interface(other, itf)) return true;
    return false;
}

OtherModules note_other_modules(kiv_handle handle, std::uint16_t vid, std::uint16_t pid) {
    OtherModules others;
    const std::string own = backend().path_of(hid_internal::bound_handle(handle));
    std::vector<platform::HidInterface> interfaces;
    if (own.empty() || !backend().enumerate(interfaces)) return others;
    others.place = place_in(interfaces, own);
    const auto known = [&](kiv_dev_id id) { return id == kiv_dev_id{vid, pid} || is_module_identifier(id); };
    for (auto& itf : interfaces)
        if (!platform::same_device_path(itf.path, own) && known({itf.vendor_id, itf.product_id}))
            others.interfaces.push_back(std::move(itf));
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
    log_printf("The module did not come back; the other modules on the bus were left alone: %s.\r\n",
               list.c_str());
}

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
        if (others.excludes(itf)) continue;  // another module, never the one waited for
        if (!current_device_choice().allows(interfaces, itf.path)) continue;  // not the module chosen
        if (listed_under_other_id(itf, {vid, pid})) continue;
        kiv_handle h = backend().open(itf.path);
        if (h == kInvalidHandle) continue;  // in use elsewhere or no access: treated as absent
        std::uint16_t v = 0, p = 0;
        if (!backend().get_attributes(h, v, p)) {
            // This interface cannot be told; a later one may still be the module.
            log_system_failure();
            backend().close(h);
            continue;
        }
        if (v == vid && p == pid) {
            current_device_choice().follow(itf.path);
            hid_internal::note_opened(h, itf.path, {v, p}, itf.place);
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
    // The module chosen by its path, listed under a product of the module's
    // vendor that the tables do not know (left in update mode under a new
    // identifier, say): opened under that identifier, so that it can still be
    // asked and switched back.
    if (const DeviceChoice& choice = current_device_choice(); choice.chosen()) {
        for (const auto& itf : interfaces) {
            if (!platform::same_device_path(itf.path, choice.path()) || !is_module_vendor(itf.vendor_id) ||
                is_module_identifier({itf.vendor_id, itf.product_id}))
                continue;
            kiv_handle h = kiv_open_dev(itf.vendor_id, itf.product_id);
            if (h != kInvalidHandle) {
                if (id) *id = {itf.vendor_id, itf.product_id};
                return h;
            }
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
        // The console's memo pauses after the dot; without it the attempt still lasts as long.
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
// The innermost ModuleMayLeave guard of the calling thread.
thread_local ModuleMayLeave* t_leave_guards = nullptr;
}  // namespace

namespace hid_internal {
struct LeaveNotes {
    // An exchange on `handle` was answered "not connected": true when a guard
    // on it is in force, which then notes it.
    static bool note_not_connected(kiv_handle handle) {
        for (ModuleMayLeave* g = t_leave_guards; g; g = g->outer_)
            if (g->handle_ == handle) {
                g->not_connected_ = true;
                return true;
            }
        return false;
    }
};
}  // namespace hid_internal

ModuleMayLeave::ModuleMayLeave(kiv_handle handle) : handle_(handle), outer_(t_leave_guards) {
    t_leave_guards = this;
}

ModuleMayLeave::~ModuleMayLeave() { t_leave_guards = outer_; }

namespace {

// Waits `ms` on the clock in slices, so that a stop request ends the wait at
// once (a wait is a safe point); false when it did.
bool pause_unless_stopped(std::uint32_t ms) {
    const std::uint64_t began = platform::clock().now_ms();
    for (;;) {
        if (platform::stop_level() != platform::StopLevel::none) return false;
        const std::uint64_t waited = platform::clock().now_ms() - began;
        if (waited >= ms) return true;
        platform::sleep_ms(
            static_cast<std::uint32_t>(std::min<std::uint64_t>(kFeatureRetryWaitSliceMs, ms - waited)));
    }
}

// Whether the interface at `path` is listed now; nullopt when the listing fails.
std::optional<bool> listed_now(const std::string& path) {
    std::vector<platform::HidInterface> interfaces;
    if (!backend().enumerate(interfaces)) return std::nullopt;
    return std::any_of(interfaces.begin(), interfaces.end(), [&](const platform::HidInterface& itf) {
        return platform::same_device_path(itf.path, path);
    });
}

}  // namespace

bool ModuleMayLeave::left(std::uint32_t notice_ms) const {
    if (not_connected_) return true;
    const std::string path = open_device_path(handle_);
    if (path.empty()) return false;
    const std::uint64_t began = platform::clock().now_ms();
    for (;;) {
        const std::optional<bool> listed = listed_now(path);
        if (!listed) return false;
        if (!*listed) return true;
        if (platform::clock().now_ms() - began >= notice_ms) return false;
        if (!pause_unless_stopped(kLeaveNoticePollMs)) return false;
    }
}

namespace {

// One exchange on whatever `handle` stands for now. A device that answers "not
// connected" has left the bus (or is about to) and its handle never works
// again: once a second, within kFeatureAttempts attempts in all, the device is
// looked for again and the exchange resumes on a fresh open of it. Under a
// ModuleMayLeave guard the module has left as asked: no wait.
template <typename Exchange>
bool exchange_with_retry(kiv_handle handle, const char* error_format, Exchange exchange) {
    if (aborted()) return false;
    // A device given up on before gets one look, and no wait: the command does
    // not wait for it all over again with each exchange it tries.
    if (const hid_internal::HandleBinding* b = hid_internal::find_binding(handle); b && b->lost) {
        if (!hid_internal::reopen_bound(handle)) {
            log_printf("The device left the bus and did not come back.\r\n");
            return false;
        }
    }
    unsigned failed = 0;
    bool was_absent = false;  // a look found the device gone
    bool absent = false;      // the last look did
    for (;;) {
        if (aborted()) return false;
        if (exchange(hid_internal::bound_handle(handle))) {
            if (was_absent) log_printf("The device is back.\r\n");
            return true;
        }
        const platform::HidError err = backend().last_error();
        log_printf(error_format, err.code, err.text.c_str());
        if (!err.not_connected) return false;
        hid_internal::note_device_left(handle);
        if (hid_internal::LeaveNotes::note_not_connected(handle)) {
            // Not looked for again at once: later exchanges on the dead handle get one look each.
            hid_internal::find_binding(handle)->lost = true;
            return false;
        }
        for (;;) {
            log_printf("Retry[%d] ...\n", static_cast<int>(failed));
            ++failed;
            if (!pause_unless_stopped(kFeatureRetryPauseMs)) {
                hid_internal::find_binding(handle)->lost = true;
                log_printf("Stopped: the wait for the device was ended on request.\r\n");
                return false;
            }
            if (failed >= kFeatureAttempts) {
                hid_internal::find_binding(handle)->lost = true;
                if (absent) log_printf("The device left the bus and did not come back.\r\n");
                return false;
            }
            absent = !hid_internal::reopen_bound(handle);
            if (!absent) break;
            was_absent = true;
        }
    }
}

}  // namespace

bool _set_feature(kiv_handle handle, const std::uint8_t* buffer, std::size_t length) {
    return exchange_with_retry(handle, "HidD_SetFeature() Error:[%d]%s",
                               [&](kiv_handle h) { return backend().set_feature(h, buffer, length); });
}

bool _get_feature(kiv_handle handle, std::uint8_t* buffer, std::size_t length) {
    return exchange_with_retry(handle, "HidD_GetFeature() Error:[%d]%s",
                               [&](kiv_handle h) { return backend().get_feature(h, buffer, length); });
}

void kiv_close_dev(kiv_handle handle) {
    if (handle != kInvalidHandle) hid_internal::close_bound(handle);
}

std::string open_device_path(kiv_handle handle) {
    if (handle == kInvalidHandle) return {};
    return backend().path_of(hid_internal::bound_handle(handle));
}

}  // namespace kiv
