#include "platform/hid_backend.hpp"

namespace kiv::platform {

namespace {
HidBackend* installed = nullptr;
}

HidBackend& hid_backend() {
    if (installed) return *installed;
    static std::unique_ptr<HidBackend> system = make_system_hid_backend();
    return *system;
}

void set_hid_backend(HidBackend* b) { installed = b; }

ScopedHidBackend::ScopedHidBackend(HidBackend& b) : previous_(installed) { installed = &b; }
ScopedHidBackend::~ScopedHidBackend() { installed = previous_; }

}  // namespace kiv::platform
