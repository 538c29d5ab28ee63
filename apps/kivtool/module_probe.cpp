/*
 * Lists the system's HID interfaces afresh for a query and sorts them by identifier, keeping
 * nothing between calls. Two tests decide: is_module_identifier for the products the tables know,
 * and is_module_vendor for any product of the vendor. The strings module_vendor_interfaces returns
 * before a command are what new_unknown_interfaces compares with afterwards, so both must build
 * them in the same form. look_up_device searches the whole listing, so it can also tell that a
 * name belongs to something that is no module.
 */
#include "module_probe.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "hid/device_choice.hpp"
#include "hid/module_catalogue.hpp"
#include "hid/transport.hpp"

namespace kiv::tool {

bool list_modules(std::vector<platform::HidInterface>& modules) {
    std::vector<platform::HidInterface> interfaces;
    if (!platform::hid_backend().enumerate(interfaces)) return false;
    // Cleared only once the listing has worked: on false the caller's vector is as it was.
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
        // One interface that opens is answer enough. The handle is closed at once, so the probe
        // does not keep the module open.
        backend.close(h);
        return true;
    }
    return false;
}

bool find_module(const std::string& path, platform::HidInterface* found) {
    std::vector<platform::HidInterface> modules;
    if (!list_modules(modules)) return false;
    const platform::HidInterface* itf = find_listed_device(modules, path);
    // Copied out here because `modules` ends with this call. Without a match *found keeps its old
    // value.
    if (itf) *found = *itf;
    return itf != nullptr;
}

std::vector<std::string> module_vendor_interfaces() {
    std::vector<platform::HidInterface> interfaces;
    std::vector<std::string> listed;
    // An empty result stands both for no interface and for a failed listing.
    if (!platform::hid_backend().enumerate(interfaces)) return listed;
    for (const auto& itf : interfaces)
        if (is_module_vendor(itf.vendor_id)) listed.push_back(id_text(itf) + " " + itf.path);
    return listed;
}

std::vector<platform::HidInterface> new_unknown_interfaces(const std::vector<std::string>& before) {
    std::vector<platform::HidInterface> interfaces;
    std::vector<platform::HidInterface> found;
    if (!platform::hid_backend().enumerate(interfaces)) return found;
    for (auto& itf : interfaces) {
        if (!is_module_vendor(itf.vendor_id) || is_module_identifier({itf.vendor_id, itf.product_id}))
            continue;
        // Built before the move below, and in the form module_vendor_interfaces uses. The path is
        // part of it, so an interface that comes back under another path counts as new.
        const std::string key = id_text(itf) + " " + itf.path;
        if (std::find(before.begin(), before.end(), key) == before.end()) found.push_back(std::move(itf));
    }
    return found;
}

std::string id_text(const platform::HidInterface& itf) {
    char id[16];
    // Leading zeros are kept: 0x1209 and 0x0008 give "1209:0008".
    std::snprintf(id, sizeof id, "%04x:%04x", itf.vendor_id, itf.product_id);
    return id;
}

DeviceLookup look_up_device(const std::string& device) {
    DeviceLookup lookup;
    std::vector<platform::HidInterface> interfaces;
    if (!platform::hid_backend().enumerate(interfaces)) {
        lookup.found = DeviceLookup::Found::unlistable;
        return lookup;
    }
    // A product of the module vendor the tables do not know counts: --device is how it is reached.
    const auto is_module = [](const platform::HidInterface& itf) {
        return is_module_identifier({itf.vendor_id, itf.product_id}) || is_module_vendor(itf.vendor_id);
    };
    // A listed path or place wins over reading the text as an identifier, and is reported even
    // when it is no module.
    if (const platform::HidInterface* itf = find_listed_device(interfaces, device)) {
        lookup.chosen = *itf;
        lookup.found = is_module(*itf) ? DeviceLookup::Found::module : DeviceLookup::Found::not_module;
        return lookup;
    }
    const std::optional<IdPattern> pattern = parse_id_pattern(device);
    // Neither listed nor an identifier: `found` keeps its default, nothing.
    if (!pattern) return lookup;
    std::vector<platform::HidInterface> others;
    for (const auto& itf : interfaces) {
        if (!pattern->matches(itf)) continue;
        (is_module(itf) ? lookup.matches : others).push_back(itf);
    }
    // Modules decide first; other interfaces count only when no module fits. One module and two
    // others give module, two modules and one other give several.
    if (lookup.matches.size() == 1) {
        lookup.chosen = lookup.matches.front();
        lookup.found = DeviceLookup::Found::module;
    } else if (lookup.matches.size() > 1) {
        lookup.found = DeviceLookup::Found::several;
    } else if (!others.empty()) {
        lookup.chosen = others.front();
        lookup.found = DeviceLookup::Found::not_module;
    }
    return lookup;
}

}  // namespace kiv::tool
