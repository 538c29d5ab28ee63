/*
 * Keeps one process-wide pointer to the HID backend in force and falls back to the system's, which
 * is built by the first call that finds nothing installed. It also compares device paths by the
 * platform's case rule.
 */
#include "platform/hid_backend.hpp"

#include <atomic>

namespace kiv::platform {

namespace {
std::atomic<HidBackend*> installed{nullptr};
}

HidBackend& hid_backend() {
    // Loaded once, so the test and the dereference see the same backend.
    if (HidBackend* b = installed.load()) return *b;
    static std::unique_ptr<HidBackend> system = make_system_hid_backend();
    return *system;
}

void set_hid_backend(HidBackend* b) { installed.store(b); }

bool device_paths_ignore_case() {
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

bool same_device_path(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (!device_paths_ignore_case()) return a == b;
    // Device interface paths are ASCII (bus, identifiers, instance, class GUID).
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

ScopedHidBackend::ScopedHidBackend(HidBackend& b) : previous_(installed.load()) { installed.store(&b); }
// Scopes must end in the reverse order of their start, since each puts back the pointer it found.
ScopedHidBackend::~ScopedHidBackend() { installed.store(previous_); }

}  // namespace kiv::platform
