#include "module_probe.hpp"

#include "hid/device_choice.hpp"
#include "hid/transport.hpp"

namespace kiv::tool {

bool list_modules(std::vector<platform::HidInterface>& modules) {
    std::vector<platform::HidInterface> interfaces;
    if (!platform::hid_backend().enumerate(interfaces)) return false;
    modules.clear();
    for (auto& itf : interfaces)
        if (is_module_identifier({itf.vendor_id, itf.product_id})) modules.push_back(std::move(itf));
    return true;
}

bool module_reachable() {
    std::vector<platform::HidInterface> modules;
    if (!list_modules(modules)) return false;
    auto& backend = platform::hid_backend();
    for (const auto& itf : modules) {
        if (!itf.active()) continue;
        const platform::hid_handle h = backend.open(itf.path);
        if (h == platform::kInvalidHandle) continue;
        backend.close(h);
        return true;
    }
    return false;
}

bool find_module(const std::string& path, platform::HidInterface* found) {
    std::vector<platform::HidInterface> modules;
    if (!list_modules(modules)) return false;
    const platform::HidInterface* itf = find_listed_device(modules, path);
    if (itf) *found = *itf;
    return itf != nullptr;
}

}  // namespace kiv::tool
