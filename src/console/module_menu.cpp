/*
 * Matches the system's interface list against the module table and turns the matches into display
 * text. present_modules takes a new snapshot on each call, module_at looks up a path in such a
 * snapshot, and module_status_text accepts its result directly, with an empty optional meaning no
 * module.
 */
#include "console/module_menu.hpp"

#include <cstdio>

#include "hid/module_catalogue.hpp"
#include "platform/hid_backend.hpp"

namespace kiv::console {

std::vector<ModuleEntry> present_modules() {
    std::vector<ModuleEntry> modules;
    std::vector<platform::HidInterface> interfaces;
    if (!platform::hid_backend().enumerate(interfaces)) return modules;
    // The table is the outer loop, so its order decides the order of the entries. A module with
    // two active interfaces gives two entries.
    for (const kiv_dev_id& known : kKnownModules) {
        for (const auto& itf : interfaces) {
            if (!itf.active() || kiv_dev_id{itf.vendor_id, itf.product_id} != known) continue;
            const ModuleProduct* product = find_module_product(known);
            // A module without a catalogue entry is still listed, with an empty type.
            modules.push_back({known, itf.path, product ? product->type : std::string_view()});
        }
    }
    return modules;
}

std::optional<ModuleEntry> module_at(const std::vector<ModuleEntry>& modules, const std::string& path) {
    for (const auto& m : modules)
        if (platform::same_device_path(m.path, path)) return m;
    return std::nullopt;
}

std::string module_entry_text(const ModuleEntry& module) {
    char id[16];
    std::snprintf(id, sizeof id, "%04x:%04x", module.id.vid, module.id.pid);
    std::string text = id;
    if (!module.type.empty()) text += " " + std::string(module.type);
    // Two spaces precede the path with or without a type: an entry without one reads "1fd2:3003
    // /dev/hidraw0".
    return text + "  " + module.path;
}

std::string module_status_text(const std::optional<ModuleEntry>& module) {
    return "Module: " + (module ? module_entry_text(*module) : std::string("no module"));
}

}  // namespace kiv::console
